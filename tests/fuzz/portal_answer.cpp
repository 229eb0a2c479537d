// The portal's answers to each call the desktop program makes: the first two bytes are the HTTP status, the rest
// the body. Whatever they are, a sign-in that comes of them belongs to the portal that was asked and has a token,
// and a refusal says why. The body is also tried as a kept sign-in, read back from the credential store.
#include "desktop/portal/answers.hpp"
#include "fuzz/fuzz_target.hpp"

namespace tavrel::portal {
namespace {

constexpr std::string_view kPortal = "https://portal.example";
constexpr UnixMs kNow(1'900'000'000'000);

void check_session(const Ended<Session>& session) {
  if (!session) {
    FUZZ_CHECK(!session.error().text().empty());
    return;
  }
  FUZZ_CHECK(session->portal == kPortal && !session->access_token.empty());
  FUZZ_CHECK(!session->refresh_token || !session->refresh_token->empty());
  FUZZ_CHECK(session->obtained_at_unix_ms == kNow);
}

}  // namespace
}  // namespace tavrel::portal

TAVREL_FUZZ_TARGET(portal_answer) {
  using namespace tavrel::portal;
  if (input.size() < 2) return;
  const PortalAnswer answer{tavrel::load_be<uint16_t>(input.data()), tavrel::to_bytes(input.subspan(2))};
  FUZZ_CHECK(!unexpected_status(answer).empty());

  check_session(read_token_answer_for_sign_in(kPortal, answer, kNow));
  const KeptSignIn kept{
      .portal = std::string(kPortal), .tenant = "acme", .subject = "ana", .refresh_token = "r", .device_key = "k"};
  check_session(read_refresh_answer(kept, answer, kNow));
  if (auto hosts = read_hosts_answer(answer); !hosts) FUZZ_CHECK(!hosts.error().text().empty());
  if (auto opened = read_connect_answer(answer); !opened) FUZZ_CHECK(!opened.error().text().empty());
  (void)read_sign_out_answer(answer);

  if (auto read = read_kept(answer.body)) {
    auto again = read_kept(tavrel::bytes_of(write_kept(*read)));
    FUZZ_CHECK(again && *again == *read);
  }
}

#include "desktop/portal/browser_sign_in.hpp"

#include "common/base/log.hpp"
#include "desktop/portal/answers.hpp"
#include "desktop/portal/browser_return.hpp"
#include "desktop/portal/device_key.hpp"
#include "desktop/portal/loopback_listener.hpp"
#include "desktop/portal/portal_calls.hpp"
#include "desktop/portal/requests.hpp"

namespace tavrel::portal {
namespace {

constexpr log::Target kLog{"tavrel::sign_in"};

// What a browser's request to the listener gets back, and whether the sign-in is then over.
struct PageRow {
  std::string_view status;
  std::string_view title;
  std::string_view text;
};
constexpr PageRow kSignedInPage{"200 OK", "Tavrel is signed in", "You can close this tab and go back to Tavrel."};
constexpr PageRow kCancelledPage{"200 OK", "Tavrel was not signed in", "You pressed Cancel. You can close this tab."};
constexpr PageRow kNotAPage{"404 Not Found", "Not found", "This is not a page."};

std::string page(const PageRow& row) { return result_page(row.status, row.title, row.text); }

CallbackOutcome judge(const BrowserRequest& request, std::string_view state) {
  if (request.method != "GET" || request.target.size() <= 9 || !request.target.starts_with("/callback?")) {
    return NotAReturn{};
  }
  return read_callback(request.target, state);
}

// The code the browser brings back, or why none came. Anything but our own return gets the 404 page, and the
// waiting goes on.
Result<std::string> wait_for_code(LoopbackListener& listener, std::string_view state, Instant deadline,
                                  const std::atomic<bool>& cancel) {
  while (true) {
    auto accepted = listener.accept(deadline, cancel);
    if (!accepted) return fail("Could not wait for the browser: {}", accepted.error().chain());
    if (const auto* stop = std::get_if<LoopbackListener::Stop>(&*accepted)) {
      if (*stop == LoopbackListener::Stop::Cancelled) return fail("Signing in was cancelled.");
      return fail("The browser did not come back in time. Sign in again.");
    }
    auto connection = std::get<LoopbackListener::Connection>(*std::move(accepted));
    const BrowserRequest request = read_request_line(listener.read_head(connection, deadline, cancel));
    const CallbackOutcome outcome = judge(request, state);
    if (const auto* returned = std::get_if<CodeReturned>(&outcome)) {
      listener.answer(std::move(connection), page(kSignedInPage));
      return returned->code;
    }
    if (std::holds_alternative<SignInCancelled>(outcome)) {
      listener.answer(std::move(connection), page(kCancelledPage));
      return fail("You pressed Cancel in the browser, so Tavrel is not signed in.");
    }
    listener.answer(std::move(connection), page(kNotAPage));
  }
}

// A key the computer keeps when the sign-in is to be kept, else one in memory, else none at all: the sign-in then
// works from this address alone.
std::optional<device_key::NewKey> choose_device_key(bool keep, device_key::MemoryKeys& keys) {
  if (keep) {
    auto persisted = device_key::create();
    if (persisted) return *std::move(persisted);
    const std::string why = persisted.error().chain();
    kLog.warn("sign-in: no device key, so this sign-in is not kept between runs", {{"why", why}});
  }
  auto in_memory = keys.create();
  if (in_memory) return *std::move(in_memory);
  const std::string why = in_memory.error().chain();
  kLog.warn("sign-in: no in-memory device key; this sign-in is bound to its address", {{"why", why}});
  return std::nullopt;
}

Result<Session> exchange_code(std::string_view origin, const Pkce& pkce, std::string_view code, uint16_t port,
                              const std::optional<device_key::NewKey>& key, const HttpsClient& https) {
  const ReturnTo back = ReturnToPort{port};
  const bool persisted = key && !device_key::is_memory_reference(key->reference);
  const PortalRequest request =
      key ? token_request_with_flags(origin, code, pkce.verifier, back, key->public_key, persisted)
          : token_request(origin, code, pkce.verifier, back, std::nullopt);
  const PortalAnswer answer = TRY(send(request, origin, https));
  auto session = read_token_answer_for_sign_in(origin, answer, now_unix_ms());
  if (!session) return fail("{}", session.error().text());
  if (!key) return *std::move(session);
  Session proved = session->with_device_key(key->reference);
  // Only a key that outlives the process can prove a refresh in a later run.
  return persisted ? proved : proved.without_refresh_token();
}

}  // namespace

Result<Session> browser_sign_in(std::string_view origin, const Pkce& pkce, const std::atomic<bool>& cancel, bool keep,
                                std::optional<std::string_view> login_hint, const HttpsClient& https,
                                const BrowserSide& browser, device_key::MemoryKeys& keys) {
  auto listener = LoopbackListener::open();
  if (!listener) return fail("Could not listen for the browser: {}", listener.error().chain());
  const uint16_t port = (*listener)->port();
  const OpenableLink page_link =
      TRY(check_link(browser_sign_in_url(origin, pkce.challenge, pkce.state, port, login_hint), LinkKind::Https));
  kLog.info("sign-in: opening the browser", {{"portal", origin}, {"port", port}});
  TRY(browser.open(page_link));

  const std::string code = TRY(wait_for_code(**listener, pkce.state, Clock::now() + browser.wait, cancel));
  const auto key = choose_device_key(keep, keys);
  auto session = exchange_code(origin, pkce, code, port, key, https);
  if (!session) {
    if (key) device_key::discard(keys, key->reference);
    return session;
  }
  kLog.info("sign-in: signed in", {{"portal", origin}, {"tenant", session->tenant}, {"subject", session->subject}});
  return session;
}

}  // namespace tavrel::portal

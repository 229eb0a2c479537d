// What the desktop sends on the security-key lane: a frame with a call or a cancel, and the call's options as a
// page and the forwarding browser wrote them, read as both kinds of call. What passes the checks must hold what
// the checks promise, and the client data made from it must be JSON.
#include "common/base/json.hpp"
#include "common/base/overloaded.hpp"
#include "common/base/text.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/json_checks.hpp"
#include "redirect/webauthn/lane_message.hpp"
#include "redirect/webauthn/response.hpp"
#include "redirect/webauthn/security_key_worker.hpp"

namespace tavrel::webauthn {
namespace {

bool clean_text(std::string_view text) {
  if (text.size() > 256) return false;
  while (!text.empty()) {
    const auto character = take_character(text);
    if (!character || is_control(*character)) return false;
  }
  return true;
}

void check_common(const std::string& origin, const std::string& rp_id, uint32_t timeout_ms, const Bytes& challenge) {
  FUZZ_CHECK(!origin.empty() && origin.size() <= 255 && !origin.contains('"') && !origin.contains('\\'));
  FUZZ_CHECK(!rp_id.empty() && rp_id.size() <= 253 && rp_id == ascii_lower(rp_id));
  FUZZ_CHECK(timeout_ms >= 10'000 && timeout_ms <= 600'000);
  FUZZ_CHECK(challenge.size() >= 16 && challenge.size() <= 1024);
}

void check_ids(const std::vector<Bytes>& ids) {
  FUZZ_CHECK(ids.size() <= 64);
  for (const Bytes& id : ids) FUZZ_CHECK(!id.empty() && id.size() <= 1023);
}

void check(const ParsedRequest& request) {
  std::visit(Overloaded{
                 [](const CreateRequest& call) {
                   check_common(call.origin, call.rp_id, call.timeout_ms, call.challenge);
                   FUZZ_CHECK(!call.user_id.empty() && call.user_id.size() <= 64);
                   FUZZ_CHECK(!call.algorithms.empty());
                   FUZZ_CHECK(clean_text(call.user_name) && clean_text(call.user_display_name));
                   FUZZ_CHECK(clean_text(call.rp_name) || call.rp_name == call.rp_id);
                   check_ids(call.exclude_credentials);
                 },
                 [](const GetRequest& call) {
                   check_common(call.origin, call.rp_id, call.timeout_ms, call.challenge);
                   check_ids(call.allow_credentials);
                 },
             },
             request);
  FUZZ_CHECK(fuzz::is_json(client_data_json(request)));
  FUZZ_CHECK(!request_sentence(request).empty());
}

class StandInAuthenticator final : public PlatformAuthenticator {
 public:
  Checked<std::string> perform(const ParsedRequest& request, const std::function<bool()>&) override {
    return client_data_json(request);
  }
  std::string hint() const override { return "Touch the key."; }
};

class StandInPrompt final : public PersonPrompt {
 public:
  explicit StandInPrompt(bool in_front) : in_front_(in_front) {}
  bool window_in_front() const override { return in_front_; }
  void show(std::string text) override { FUZZ_CHECK(!text.empty()); }
  void hold(std::string text) override {
    FUZZ_CHECK(!text.empty() && !held_);
    held_ = true;
  }
  void let_go() override {
    FUZZ_CHECK(held_);
    held_ = false;
  }

 private:
  bool in_front_;
  bool held_ = false;
};

// The worker's whole road for a call that came on the lane: one final answer with the call's id, however it went.
void handle(const CallRequest& call, bool in_front) {
  const WorkerParts parts{std::make_shared<StandInAuthenticator>(), std::make_shared<StandInPrompt>(in_front),
                          std::make_shared<CallBook>(), [](ToHost) { return true; }};
  parts.book->queued(call.id);
  const ToHost answer = handle_request(call, parts);
  FUZZ_CHECK(std::visit([](const auto& said) { return said.id; }, answer) == call.id);
  FUZZ_CHECK(!std::holds_alternative<Asking>(answer));
  FUZZ_CHECK(parts.book->size() == 0);
  FUZZ_CHECK(!encode(answer).empty());
}

}  // namespace
}  // namespace tavrel::webauthn

TAVREL_FUZZ_TARGET(webauthn) {
  using namespace tavrel::webauthn;
  tavrel::quic::CompactReader reader(input);
  if (auto message = ToClient::read(reader)) {
    if (const auto* call = std::get_if<CallRequest>(&message->message)) {
      handle(*call, true);
      handle(*call, false);
    }
  }
  const std::string_view text = tavrel::text_of(input);
  for (CallKind kind : {CallKind::Create, CallKind::Get}) {
    const Described described = describe_request(kind, text, true);
    if (described.request) {
      check(*described.request);
    } else {
      FUZZ_CHECK(!described.refusal.name.empty() && !described.refusal.message.empty());
    }
  }
}

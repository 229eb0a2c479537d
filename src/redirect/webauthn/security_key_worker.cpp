#include "redirect/webauthn/security_key_worker.hpp"

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "common/base/scope.hpp"

namespace tavrel::webauthn {
namespace {

constexpr log::Target kLog{"vesk_client::webauthn"};

std::string why(const DomError& error) { return error.name + ": " + error.message; }

template <class Call>
std::string frame_note(const Call& call) {
  return call.cross_origin ? " (from a frame inside another site)" : "";
}

}  // namespace

std::string request_sentence(const ParsedRequest& request) {
  return std::visit(Overloaded{
                        [](const GetRequest& call) {
                          return "The remote desktop's browser asks to sign in to " + call.origin + frame_note(call) +
                                 " with a security key or passkey.";
                        },
                        [](const CreateRequest& call) {
                          const std::string account = call.user_name.empty() ? "an unnamed account" : call.user_name;
                          return "The remote desktop's browser asks to register a security key or passkey for " +
                                 call.origin + frame_note(call) + ", as " + account + ".";
                        },
                    },
                    request);
}

Described describe_request(CallKind kind, std::string_view json, bool window_in_front) {
  auto parsed = parse(kind, json);
  if (!parsed) return {std::nullopt, parsed.error(), std::nullopt};
  if (window_in_front) return {*std::move(parsed), {}, std::nullopt};
  return {std::nullopt, not_allowed("no Tavrel session window was in front"),
          "Refused: " + request_sentence(*parsed) + " This window was not in front, so it was not asked."};
}

ToHost handle_request(const CallRequest& request, const WorkerParts& parts) {
  const OnExit over([&] { parts.book->ended(request.id); });  // on every path: the id may be reused after this
  const Described described = describe_request(request.kind, request.json, parts.prompt->window_in_front());
  if (!described.request) {
    kLog.warn("webauthn: refused a call from the desktop", {{"id", request.id}, {"why", why(described.refusal)}});
    if (described.person_text) parts.prompt->show(*described.person_text);
    return Refused{request.id, described.refusal};
  }
  const ParsedRequest& call = *described.request;
  const auto [origin, rp_id] =
      std::visit([](const auto& checked) { return std::pair{checked.origin, checked.rp_id}; }, call);
  // The person is told only once the lane has room for the call's Asking and its answer: a desktop that reads
  // nothing then holds up no notice for a call that is not being made.
  if (parts.room && !parts.room(2)) return Refused{request.id, not_allowed("the desktop has gone")};
  kLog.info("webauthn: the desktop asks; telling the person",
            {{"id", request.id}, {"origin", origin}, {"rp_id", rp_id}});
  const uint32_t id = request.id;
  auto answer = [&] {
    parts.prompt->hold(request_sentence(call) + " " + parts.authenticator->hint());
    const OnExit asked([&] { parts.prompt->let_go(); });
    parts.answers(Asking{id});
    return parts.authenticator->perform(call, [&book = *parts.book, id] { return book.is_cancelled(id); });
  }();
  if (answer) return Credential{id, *std::move(answer)};
  kLog.warn("webauthn: the authenticator did not answer", {{"id", id}, {"why", why(answer.error())}});
  return Refused{id, answer.error()};
}

void worker_loop(RequestQueue& queue, const WorkerParts& parts) {
  while (auto request = queue.take()) {
    if (parts.book->take_up(request->id)) {
      parts.answers(refused(request->id, "AbortError", "the call was cancelled"));
      continue;
    }
    parts.answers(handle_request(*request, parts));
  }
}

}  // namespace tavrel::webauthn

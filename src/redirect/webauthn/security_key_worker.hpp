#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "redirect/webauthn/call_book.hpp"
#include "redirect/webauthn/lane_message.hpp"
#include "redirect/webauthn/request.hpp"
#include "redirect/webauthn/request_queue.hpp"

// The security-key worker: one call at a time, on a thread of its own, from the desktop's request to its answer.
namespace tavrel::webauthn {

// This computer's authenticators. Shared and thread-safe.
class PlatformAuthenticator {
 public:
  virtual ~PlatformAuthenticator() = default;
  // Blocks until the authenticators answer: the credential JSON, or the refusal. `cancelled` answers whether the
  // desktop has cancelled this call.
  virtual Checked<std::string> perform(const ParsedRequest& request, const std::function<bool()>& cancelled) = 0;
  virtual std::string hint() const = 0;  // where the authenticators will ask the person
};

// The person at this computer. Shared and thread-safe.
class PersonPrompt {
 public:
  virtual ~PersonPrompt() = default;
  virtual bool window_in_front() const = 0;  // a session window of this viewer has the keyboard focus
  virtual void show(std::string text) = 0;
  // Shows the text for as long as the authenticators ask, until `let_go`: it names the page that the person's touch
  // or PIN will sign for, so no later notice may stand in its place meanwhile.
  virtual void hold(std::string text) = 0;
  virtual void let_go() = 0;
};

// Where answers go: the lane writer. False once it has gone.
using AnswerSink = std::function<bool(ToHost)>;
// Waits until the lane can take this many more answers; false once it has gone.
using AnswerRoom = std::function<bool(size_t answers)>;

struct Described {
  std::optional<ParsedRequest> request;  // when it may be asked
  DomError refusal;
  std::optional<std::string> person_text;  // what the person is told of a refusal, if anything
};

// The checks, and whether a session window is in front to ask from.
Described describe_request(CallKind kind, std::string_view json, bool window_in_front);

// What the person reads before the authenticators ask.
std::string request_sentence(const ParsedRequest& request);

struct WorkerParts {
  std::shared_ptr<PlatformAuthenticator> authenticator;
  std::shared_ptr<PersonPrompt> prompt;
  std::shared_ptr<CallBook> book;
  AnswerSink answers;
  AnswerRoom room;  // none: there is always room
};

// One call that was not cancelled before it started: its final answer. "Asking" goes out through `answers` first
// when the authenticators are asked.
ToHost handle_request(const CallRequest& request, const WorkerParts& parts);

// Takes calls until the reader has gone and the queue is empty.
void worker_loop(RequestQueue& queue, const WorkerParts& parts);

}  // namespace tavrel::webauthn

#pragma once

#include <optional>
#include <system_error>
#include <utility>
#include <variant>

#include "common/base/channel.hpp"
#include "common/base/detached_thread.hpp"
#include "common/base/process.hpp"

// A short-lived thread that sends one value and ends; it is never joined. Dropping its result abandons it: the
// value is then dropped when it comes. Each bears the name kWorkerThread, so that the program's exit can wait for
// the ones still running.
namespace tavrel::account {

inline constexpr std::string_view kWorkerThread = "tavrel-portal-call";

struct WorkerGone {};  // it ended without a value

template <class T>
class WorkerResult {
 public:
  explicit WorkerResult(typename Channel<T>::Receiver receiver) : receiver_(std::move(receiver)) {}

  // Nothing while it runs; then its value, or WorkerGone.
  std::optional<std::variant<T, WorkerGone>> poll() {
    if (auto value = receiver_.try_receive()) return std::variant<T, WorkerGone>(std::move(*value));
    if (receiver_.finished()) return std::variant<T, WorkerGone>(WorkerGone{});
    return std::nullopt;
  }

 private:
  typename Channel<T>::Receiver receiver_;
};

// A worker that could not be started has gone at once.
template <class T, class Work>
WorkerResult<T> start_worker(Work work) {
  auto [sender, receiver] = Channel<T>::open();
  try {
    start_detached([sender = std::move(sender), work = std::move(work)]() mutable {
      name_this_thread(kWorkerThread);
      sender.send(work());
    });
  } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch): the sender went with the lambda, so the
                                        // receiver already reads as gone
  }
  return WorkerResult<T>(std::move(receiver));
}

// Work whose outcome nobody waits for.
template <class Work>
void start_errand(Work work) {
  try {
    start_detached([work = std::move(work)]() mutable {
      name_this_thread(kWorkerThread);
      work();
    });
  } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch): nobody waits for an errand's outcome
  }
}

}  // namespace tavrel::account

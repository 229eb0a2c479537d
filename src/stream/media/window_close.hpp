#pragma once

#include <asio/experimental/awaitable_operators.hpp>

#include <optional>
#include <utility>

#include "stream/wire/input_event.hpp"
#include "transport/async/channel.hpp"
#include "transport/async/select.hpp"
#include "transport/async/task.hpp"

// The window's close as the steps before the session's loop see it. The loop reads the window's input itself and
// ends there; until it runs, a step that waits on the host (its handshake, its acceptance, a lane it has no room
// for yet) would hold the session past the window's close for as long as the host takes, and the window gives up
// waiting for the session soon after it closed.
namespace tavrel::media {

class WindowClose {
 public:
  // Without an input channel (a capture without its pointer) nothing closes, and every step runs to its end.
  explicit WindowClose(const std::optional<Receiver<wire::TakenInput>>& input) {
    if (input) gone_.emplace(input->senders_gone());
  }

  bool closed() const { return gone_ && gone_->ready(); }

  // The step's result, or nothing when the window closed first; the step is then cancelled where it waits.
  template <class T>
  Task<std::optional<T>> unless_closed(Task<T> step) const {
    using namespace asio::experimental::awaitable_operators;
    if (!gone_) co_return std::optional<T>(co_await std::move(step));
    if (closed()) co_return std::nullopt;
    auto outcome = co_await (std::move(step) || first_ready(std::nullopt, *gone_));
    if (outcome.index() == 1) co_return std::nullopt;
    co_return std::optional<T>(std::move(std::get<0>(outcome)));
  }

  // Whether the step ran to its end before the window closed.
  Task<bool> unless_closed(Task<void> step) const {
    using namespace asio::experimental::awaitable_operators;
    if (!gone_) {
      co_await std::move(step);
      co_return true;
    }
    if (closed()) co_return false;
    auto outcome = co_await (std::move(step) || first_ready(std::nullopt, *gone_));
    co_return outcome.index() == 0;
  }

 private:
  std::optional<SendersGone<wire::TakenInput>> gone_;
};

}  // namespace tavrel::media

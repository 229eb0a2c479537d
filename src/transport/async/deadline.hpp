#pragma once

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <optional>
#include <variant>

#include "common/base/time.hpp"
#include "transport/async/task.hpp"

namespace tavrel {

Task<void> sleep_for(Duration span);
Task<void> sleep_until(Instant when);

// The task's result, or nothing when the deadline passed first; the task is then cancelled where it waits.
template <class T>
Task<std::optional<T>> by_deadline(Instant deadline, Task<T> task) {
  using namespace asio::experimental::awaitable_operators;
  auto outcome = co_await (std::move(task) || sleep_until(deadline));
  if (outcome.index() == 1) co_return std::nullopt;
  co_return std::optional<T>(std::move(std::get<0>(outcome)));
}

// Whether the task finished before the deadline.
inline Task<bool> by_deadline(Instant deadline, Task<void> task) {
  using namespace asio::experimental::awaitable_operators;
  auto outcome = co_await (std::move(task) || sleep_until(deadline));
  co_return outcome.index() == 0;
}

template <class T>
Task<std::optional<T>> within(Duration span, Task<T> task) {
  return by_deadline(Clock::now() + span, std::move(task));
}

inline Task<bool> within(Duration span, Task<void> task) { return by_deadline(Clock::now() + span, std::move(task)); }

}  // namespace tavrel

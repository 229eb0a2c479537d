#pragma once

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <array>
#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>

#include "common/base/time.hpp"
#include "transport/async/wake_list.hpp"

namespace tavrel {

// What a prioritised wait can watch: a receiver, a watcher, a connection's incoming datagrams.
template <class S>
concept Readiness = requires(const S& source) {
  { source.ready() } -> std::same_as<bool>;
  { source.wakes() } -> std::same_as<WakeList&>;
};

namespace detail {

template <class... Sources>
std::optional<size_t> first_ready_now(const Sources&... sources) {
  std::optional<size_t> found;
  size_t index = 0;
  ((found = found ? found : (sources.ready() ? std::optional<size_t>(index) : std::nullopt), ++index), ...);
  return found;
}

Task<void> park_until(Park& park, std::optional<Instant> deadline);

}  // namespace detail

// Waits until one of the sources is ready and returns the index of the first ready one in the order given, which is
// their priority; nothing when the deadline passes first. It takes nothing: the caller takes from the source it
// names, so no message is lost when another source wins or the wait itself is cancelled.
//
//   switch (co_await first_ready(tick, commands, input)) { case 0: ...; case 1: if (auto c = commands.try_receive())
template <Readiness... Sources>
Task<std::optional<size_t>> first_ready(std::optional<Instant> deadline, const Sources&... sources) {
  if (auto found = detail::first_ready_now(sources...)) co_return found;
  auto park = Park::create(co_await asio::this_coro::executor);
  const std::array parked{std::make_unique<ParkedOn>(sources.wakes(), park)...};
  for (;;) {
    // A source may have become ready while the park went onto the lists.
    if (auto found = detail::first_ready_now(sources...)) co_return found;
    if (deadline && Clock::now() >= *deadline) co_return std::nullopt;
    co_await detail::park_until(*park, deadline);
  }
}

}  // namespace tavrel

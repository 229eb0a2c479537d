#include "transport/async/deadline.hpp"

#include "transport/async/select.hpp"

namespace tavrel {

Task<void> sleep_until(Instant when) {
  asio::steady_timer timer(co_await asio::this_coro::executor, when);
  co_await timer.async_wait(asio::use_awaitable);
}

Task<void> sleep_for(Duration span) { co_await sleep_until(Clock::now() + span); }

namespace detail {

Task<void> park_until(Park& park, std::optional<Instant> deadline) { co_await park.wait_until(deadline); }

}  // namespace detail
}  // namespace tavrel

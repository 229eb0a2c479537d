#include <asio/this_coro.hpp>
#include <gmock/gmock.h>

#include "transport/async/deadline.hpp"
#include "transport/async/select.hpp"
#include "transport/async/side_task.hpp"
#include "unit/transport/async/run_task.hpp"

namespace tavrel {
namespace {

using test::run_task;

Task<void> forever(bool& reached_end) {
  co_await sleep_for(1h);
  reached_end = true;
}

TEST(SideTask, StoppingCancelsItWhereItWaitsEvenBeforeItStarted) {
  bool reached_end = false;
  run_task([](bool& reached) -> Task<void> {
    const auto executor = co_await asio::this_coro::executor;
    SideTask early(executor, forever(reached));
    early.stop();  // it has not run yet
    EXPECT_TRUE(co_await within(1s, early.ended()));

    SideTask later(executor, forever(reached));
    co_await sleep_for(10ms);
    EXPECT_FALSE(later.ready());
    later.stop();
    EXPECT_EQ(co_await first_ready(Clock::now() + 1s, later), 0u);
  }(reached_end));
  EXPECT_FALSE(reached_end);
}

TEST(SideTask, IsReadyOnceItEndsByItself) {
  run_task([]() -> Task<void> {
    int runs = 0;
    SideTask task(co_await asio::this_coro::executor, [](int& count) -> Task<void> {
      ++count;
      co_return;
    }(runs));
    co_await task.ended();
    EXPECT_TRUE(task.ready());
    EXPECT_EQ(runs, 1);
  }());
}

}  // namespace
}  // namespace tavrel

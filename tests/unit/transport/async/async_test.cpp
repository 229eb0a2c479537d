#include <gmock/gmock.h>

#include <string>
#include <thread>
#include <vector>

#include "transport/async/channel.hpp"
#include "transport/async/deadline.hpp"
#include "transport/async/select.hpp"
#include "transport/async/watched.hpp"
#include "unit/transport/async/run_task.hpp"

namespace tavrel {
namespace {

using test::run_task;

TEST(Channel, ABoundedSendWaitsForRoomAndKeepsTheOrder) {
  auto [sender, receiver] = make_channel<int>(1);
  std::vector<int> received;
  run_task([](Sender<int> to, Receiver<int> from, std::vector<int>& out) -> Task<void> {
    auto sending = [](Sender<int> s) -> Task<void> {
      for (int i = 0; i < 5; ++i) EXPECT_TRUE(co_await s.send(i));
    };
    asio::co_spawn(co_await asio::this_coro::executor, sending(std::move(to)), asio::detached);
    while (auto value = co_await from.receive()) out.push_back(*value);
  }(std::move(sender), std::move(receiver), received));
  EXPECT_THAT(received, testing::ElementsAre(0, 1, 2, 3, 4));
}

TEST(Channel, ClosesFromEitherEnd) {
  auto [sender, receiver] = make_channel<int>(kUnbounded);
  {
    auto [lonely, gone] = make_channel<int>(4);
    {
      auto dropped = std::move(gone);
    }
    EXPECT_EQ(lonely.try_send(7), std::unexpected(7)) << "a send to a channel without a receiver hands it back";
    EXPECT_TRUE(lonely.is_closed());
  }
  ASSERT_TRUE(sender.try_send(1));
  {
    auto last = std::move(sender);
  }
  EXPECT_TRUE(receiver.ready());
  EXPECT_EQ(run_task(receiver.receive()), 1) << "what was queued still arrives";
  EXPECT_EQ(run_task(receiver.receive()), std::nullopt);
}

TEST(Channel, MessagesFromAnotherThreadAllArriveInOrder) {
  auto [sender, receiver] = make_channel<int>(8);
  std::thread producer([to = std::move(sender)]() mutable {
    for (int i = 0; i < 2000; ++i) {
      while (!to.try_send(i)) std::this_thread::yield();
    }
  });
  int expected = 0;
  run_task([](Receiver<int>& from, int& next) -> Task<void> {
    while (auto value = co_await from.receive()) EXPECT_EQ(*value, next++);
  }(receiver, expected));
  producer.join();
  EXPECT_EQ(expected, 2000);
}

TEST(FirstReady, TakesTheFirstReadySourceInOrderAndLosesNothing) {
  auto [urgent_in, urgent] = make_channel<int>(4);
  auto [bulk_in, bulk] = make_channel<int>(4);
  ASSERT_TRUE(bulk_in.try_send(1));
  ASSERT_TRUE(urgent_in.try_send(2));
  EXPECT_EQ(run_task(first_ready(std::nullopt, urgent, bulk)), 0u) << "both are ready: the first given wins";
  EXPECT_EQ(urgent.try_receive(), 2);
  EXPECT_EQ(run_task(first_ready(std::nullopt, urgent, bulk)), 1u);
  EXPECT_EQ(bulk.try_receive(), 1) << "the wait itself took nothing";
}

TEST(FirstReady, WakesForALaterMessageOrGivesUpAtTheDeadline) {
  asio::io_context runtime;
  auto [in, out] = make_channel<int>(4);
  auto watched = Watched<int>(0);
  auto watcher = watched.watch();
  EXPECT_EQ(run_task(runtime, first_ready(Clock::now() + 1ms, out, watcher)), std::nullopt);

  asio::post(runtime, [&watched] { watched.set(5); });
  EXPECT_EQ(run_task(runtime, first_ready(std::nullopt, out, watcher)), 1u);
  EXPECT_EQ(watcher.take(), 5);
  EXPECT_FALSE(watcher.ready());

  std::thread([to = std::move(in)]() mutable { ASSERT_TRUE(to.try_send(9)); }).join();
  EXPECT_EQ(run_task(runtime, first_ready(std::nullopt, out, watcher)), 0u);
}

TEST(Deadline, CancelsAWaitThatWouldTakeAMessageWithoutLosingIt) {
  asio::io_context runtime;
  auto [in, out] = make_channel<int>(4);
  EXPECT_EQ(run_task(runtime, by_deadline(Clock::now(), out.receive())), std::nullopt);
  ASSERT_TRUE(in.try_send(3));
  EXPECT_EQ(run_task(runtime, within(1h, out.receive())), std::optional<std::optional<int>>(3));
}

TEST(Park, AWaitEndsAtAWakeFromAnyThreadOrAtItsDeadline) {
  asio::io_context runtime;
  auto park = Park::create(runtime.get_executor());
  park->wake();
  EXPECT_TRUE(run_task(runtime, park->wait_until(Clock::now() + 1h))) << "a wake before the wait is kept";
  EXPECT_FALSE(run_task(runtime, park->wait_until(Clock::now() + 1ms))) << "the wake was taken";

  asio::post(runtime, [park] { park->wake(); });
  EXPECT_TRUE(run_task(runtime, park->wait_until(Clock::now() + 1h))) << "a wake on the waiting thread";

  std::thread waker([park] {
    std::this_thread::sleep_for(20ms);
    park->wake();
  });
  EXPECT_TRUE(run_task(runtime, park->wait_until(Clock::now() + 1h))) << "a wake from another thread";
  waker.join();
}

TEST(Park, ACancelledWaitThrowsAndTheNextWaitStillSeesAWake) {
  asio::io_context runtime;
  auto park = Park::create(runtime.get_executor());
  EXPECT_FALSE(run_task(runtime, by_deadline(Clock::now() + 1ms, park->wait()))) << "the deadline cancelled the wait";
  park->wake();
  EXPECT_TRUE(run_task(runtime, within(1h, park->wait())));
}

// Each wake ends one wait, however close to the deadline it comes: none is lost, and none ends a second wait.
TEST(Park, AWakeRacingTheDeadlineEndsExactlyOneWait) {
  asio::io_context runtime;
  auto park = Park::create(runtime.get_executor());
  int woken_in_time = 0;
  for (int round = 0; round < 200; ++round) {
    std::thread waker([park, round] {
      std::this_thread::sleep_for(std::chrono::microseconds(round % 3 * 500));
      park->wake();
    });
    const bool in_time = run_task(runtime, park->wait_until(Clock::now() + 1ms));
    waker.join();
    if (!in_time) {
      ASSERT_TRUE(run_task(runtime, park->wait_until(Clock::now() + 1h))) << "a wake was lost";
    }
    ASSERT_FALSE(run_task(runtime, park->wait_until(Clock::now()))) << "a wake ended two waits";
    woken_in_time += in_time ? 1 : 0;
  }
  EXPECT_GT(woken_in_time, 0);
}

// The waits' frames die with the runtime; the parks outlive it, as a waker on another thread may keep one.
TEST(Park, ARuntimeTornDownUnderAParkedWaitLeavesNothingForALaterWake) {
  std::vector<std::shared_ptr<Park>> parks;
  {
    asio::io_context runtime;
    for (const std::optional<Instant> deadline : {std::optional<Instant>(), std::optional(Clock::now() + 1h)}) {
      parks.push_back(Park::create(runtime.get_executor()));
      asio::co_spawn(
          runtime,
          [](std::shared_ptr<Park> park, std::optional<Instant> by) -> Task<void> {
            co_await park->wait_until(by);
            ADD_FAILURE() << "a torn-down runtime woke the wait";
          }(parks.back(), deadline),
          asio::detached);
    }
    runtime.poll();
  }
  std::thread([&parks] {
    for (const auto& park : parks) park->wake();
  }).join();
  for (const auto& park : parks) park->wake();
}

// Waits woken on their own thread inside a HeldWakes resume as it ends, in the order of their wakes; a wait that one
// of them wakes in turn resumes at the runtime's next turn, behind what queued there meanwhile; and a wake outside one
// resumes its wait before the runtime next blocks.
TEST(Park, WakesOnTheOwnersThreadResumeInTheirOrderBeforeTheLoopBlocks) {
  asio::io_context runtime;
  auto first = Park::create(runtime.get_executor());
  auto second = Park::create(runtime.get_executor());
  auto later = Park::create(runtime.get_executor());
  std::vector<std::string> log;
  const auto waiter = [&log](std::shared_ptr<Park> park, std::string name, std::shared_ptr<Park> then) -> Task<void> {
    co_await park->wait();
    log.push_back(name);
    if (then) then->wake();
  };
  asio::co_spawn(runtime, waiter(first, "first", later), asio::detached);
  asio::co_spawn(runtime, waiter(second, "second", nullptr), asio::detached);
  asio::co_spawn(runtime, waiter(later, "later", nullptr), asio::detached);
  runtime.poll();
  asio::post(runtime, [&] {
    {
      const HeldWakes held(runtime.get_executor());
      second->wake();
      first->wake();
      asio::post(runtime, [&log] { log.push_back("queued"); });
      EXPECT_TRUE(log.empty()) << "a held wake resumed its wait inside the wake";
    }
    EXPECT_THAT(log, testing::ElementsAre("second", "first"));
  });
  runtime.poll();
  EXPECT_THAT(log, testing::ElementsAre("second", "first", "queued", "later"));

  auto alone = Park::create(runtime.get_executor());
  bool resumed = false;
  asio::co_spawn(
      runtime,
      [](std::shared_ptr<Park> park, bool& done) -> Task<void> {
        co_await park->wait_until(Clock::now() + 1h);
        done = true;
      }(alone, resumed),
      asio::detached);
  runtime.restart();
  runtime.poll();
  asio::post(runtime, [alone] { alone->wake(); });
  runtime.poll();
  EXPECT_TRUE(resumed) << "a wake on the owner's thread waited for the runtime to block and wake again";
}

// The waits of one runtime share its deadlines' timer: each still ends at its own deadline and not before, whether it
// came before or after an earlier one, and one that a wake ended holds the runtime up no longer.
TEST(Park, EachDeadlineEndsItsOwnWaitAndAWokenOneLeavesTheRuntimeFree) {
  asio::io_context runtime;
  const Instant start = Clock::now();
  std::vector<std::pair<int, Duration>> ended;
  const auto waiter = [&](int name, Duration after) -> Task<void> {
    auto park = Park::create(co_await asio::this_coro::executor);
    EXPECT_FALSE(co_await park->wait_until(start + after)) << name;
    ended.emplace_back(name, Clock::now() - start);
  };
  for (const auto& [name, after] : {std::pair{1, 400ms}, {2, 20ms}, {3, 40ms}}) {
    asio::co_spawn(runtime, waiter(name, after), asio::detached);
  }
  runtime.run();
  ASSERT_EQ(ended.size(), 3u);
  EXPECT_EQ(ended[0].first, 2);
  EXPECT_EQ(ended[1].first, 3);
  EXPECT_EQ(ended[2].first, 1);
  EXPECT_GE(ended[0].second, 20ms);
  EXPECT_GE(ended[1].second, 40ms);
  EXPECT_LT(ended[1].second, 400ms) << "an earlier deadline waited for a later one";
  EXPECT_GE(ended[2].second, 400ms);

  auto park = Park::create(runtime.get_executor());
  asio::co_spawn(
      runtime,
      [](std::shared_ptr<Park> waiting) -> Task<void> {
        EXPECT_TRUE(co_await waiting->wait_until(Clock::now() + 1h));
      }(park),
      asio::detached);
  asio::post(runtime, [park] { park->wake(); });
  runtime.restart();
  runtime.run_for(5s);
  EXPECT_TRUE(runtime.stopped()) << "the woken wait's deadline kept the runtime running";
}

TEST(Watched, AWatcherSeesTheLatestValueOnly) {
  Watched<std::string> state("starting");
  auto watcher = state.watch();
  EXPECT_FALSE(watcher.ready());
  state.set("connecting");
  state.set("connected");
  EXPECT_EQ(run_task(watcher.changed()), "connected");
  EXPECT_FALSE(watcher.ready());
  EXPECT_EQ(state.get(), "connected");
}

}  // namespace
}  // namespace tavrel

#include <asio/bind_cancellation_slot.hpp>
#include <gmock/gmock.h>

#include <atomic>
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

// A waiter that notes its name once its park is woken, and then wakes the next one, if any.
Task<void> note_when_woken(std::shared_ptr<Park> park, std::vector<std::string>& log, std::string name,
                           std::shared_ptr<Park> then = nullptr) {
  co_await park->wait();
  log.push_back(std::move(name));
  if (then) then->wake();
}

// A wake on the owner's thread puts its wait's resumption in the runtime's queue where the wake came, as any other
// completion: behind what was queued before it, ahead of what is queued after, and never inside the wake.
TEST(Park, AWakeOnTheOwnersThreadResumesItsWaitInTheRuntimesOrder) {
  asio::io_context runtime;
  auto first = Park::create(runtime.get_executor());
  auto second = Park::create(runtime.get_executor());
  std::vector<std::string> log;
  asio::co_spawn(runtime, note_when_woken(first, log, "first"), asio::detached);
  asio::co_spawn(runtime, note_when_woken(second, log, "second"), asio::detached);
  runtime.poll();
  asio::post(runtime, [&] {
    asio::post(runtime, [&log] { log.push_back("queued before"); });
    first->wake();
    EXPECT_TRUE(log.empty()) << "a wake resumed its wait inside the wake";
    asio::post(runtime, [&log] { log.push_back("queued between"); });
    second->wake();
    first->wake();  // a second wake of a woken wait changes nothing
  });
  runtime.poll();
  EXPECT_THAT(log, testing::ElementsAre("queued before", "first", "queued between", "second"));
}

// Inside a HeldWakes the wakes on its thread wait for it to end, and then resume in their order from one closure
// queued behind whatever came before it, such as a key press that another thread queued while a batch of packets was
// being read; an inner HeldWakes holds nothing of its own, and a wait that those wake in turn comes after them.
TEST(Park, WakesHeldForABatchResumeInTheirOrderBehindWhatWasQueuedMeanwhile) {
  asio::io_context runtime;
  auto first = Park::create(runtime.get_executor());
  auto second = Park::create(runtime.get_executor());
  auto third = Park::create(runtime.get_executor());
  auto later = Park::create(runtime.get_executor());
  std::vector<std::string> log;
  asio::co_spawn(runtime, note_when_woken(first, log, "first", later), asio::detached);
  asio::co_spawn(runtime, note_when_woken(second, log, "second"), asio::detached);
  asio::co_spawn(runtime, note_when_woken(third, log, "third"), asio::detached);
  asio::co_spawn(runtime, note_when_woken(later, log, "later"), asio::detached);
  runtime.poll();
  asio::post(runtime, [&] {
    {
      const HeldWakes batch(runtime.get_executor());
      second->wake();
      {
        const HeldWakes inner(runtime.get_executor());
        first->wake();
      }
      std::thread([&runtime, &log] { asio::post(runtime, [&log] { log.push_back("key press"); }); }).join();
      third->wake();
      EXPECT_TRUE(log.empty()) << "a held wake resumed its wait before the batch ended";
    }
    EXPECT_TRUE(log.empty()) << "the batch's waits resumed inside its end";
    asio::post(runtime, [&log] { log.push_back("queued after"); });
  });
  runtime.poll();
  EXPECT_THAT(log, testing::ElementsAre("key press", "second", "first", "third", "queued after", "later"));
}

// A wake from another thread races the owner's own wakes and the wait's deadline: each wait ends once, at a wake or
// its deadline, and never in place of the next wait.
TEST(Park, WakesFromAnotherThreadAndTheOwnersEndEachWaitOnce) {
  asio::io_context runtime;
  auto park = Park::create(runtime.get_executor());
  std::atomic<bool> done = false;
  std::thread waker([&] {
    while (!done.load()) {
      park->wake();
      std::this_thread::yield();
    }
  });
  int woken = 0;
  run_task(runtime, [](std::shared_ptr<Park> waited, int& count) -> Task<void> {
    for (int round = 0; round < 3000; ++round) {
      if (round % 3 == 0) waited->wake();  // the owner's own wake, on the waiting thread
      if (round % 5 == 0) {
        asio::post(co_await asio::this_coro::executor, [waited] { waited->wake(); });
      }
      const Instant deadline = Clock::now() + std::chrono::microseconds(round % 7 * 50);
      const bool in_time = co_await waited->wait_until(deadline);
      if (!in_time && Clock::now() < deadline) {
        ADD_FAILURE() << "a wait ended before its deadline with no wake, in round " << round;
        co_return;
      }
      count += in_time ? 1 : 0;
    }
  }(park, woken));
  done = true;
  waker.join();
  EXPECT_GT(woken, 0);
  // Whatever the race left, a wake still ends the next wait, and a wait with no wake goes to its deadline.
  park->wake();
  EXPECT_TRUE(run_task(runtime, park->wait_until(Clock::now() + 1h)));
  EXPECT_FALSE(run_task(runtime, park->wait_until(Clock::now() + 5ms)));
}

// Waits of one runtime, the first begun on this thread and the second on another.
void wait_on_two_threads() {
  asio::io_context runtime;
  std::vector<std::shared_ptr<Park>> parks;
  const auto wait_here = [&runtime, &parks] {
    parks.push_back(Park::create(runtime.get_executor()));
    asio::co_spawn(runtime, parks.back()->wait(), asio::detached);
    runtime.poll();
  };
  wait_here();
  std::thread(wait_here).join();
}

// The order of a runtime's waits is its one thread's: a runtime whose waits two threads run ends the process rather
// than resume them out of their order.
TEST(Park, WaitsOfOneRuntimeOnTwoThreadsEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(wait_on_two_threads(), "ParkedWaits is owned by another thread");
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

  auto cancelled = Park::create(runtime.get_executor());
  asio::cancellation_signal cancel;
  asio::co_spawn(runtime, cancelled->wait_until(Clock::now() + 1h),
                 asio::bind_cancellation_slot(cancel.slot(), asio::detached));
  asio::post(runtime, [&cancel] { cancel.emit(asio::cancellation_type::terminal); });
  runtime.restart();
  runtime.run_for(5s);
  EXPECT_TRUE(runtime.stopped()) << "the cancelled wait's deadline kept the runtime running";
}

// A wait that the timer ends and that parks again at once, as a connection's driver and the media loop's tick do,
// leaves the timer set for an earlier deadline still pending, not only for its own later one.
TEST(Park, AWaitThatParksAgainAtItsDeadlineLeavesAnEarlierOneOnTime) {
  asio::io_context runtime;
  const Instant start = Clock::now();
  Duration tick_ended{};
  asio::co_spawn(
      runtime,
      [](Instant from) -> Task<void> {
        auto park = Park::create(co_await asio::this_coro::executor);
        EXPECT_FALSE(co_await park->wait_until(from + 20ms));
        EXPECT_FALSE(co_await park->wait_until(from + 1500ms));
      }(start),
      asio::detached);
  asio::co_spawn(
      runtime,
      [](Instant from, Duration& ended) -> Task<void> {
        auto park = Park::create(co_await asio::this_coro::executor);
        EXPECT_FALSE(co_await park->wait_until(from + 60ms));
        ended = Clock::now() - from;
      }(start, tick_ended),
      asio::detached);
  runtime.run();
  EXPECT_GE(tick_ended, 60ms);
  EXPECT_LT(tick_ended, 1s) << "the earlier deadline ended with the later one";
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

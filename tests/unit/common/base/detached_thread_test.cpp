#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "common/base/detached_thread.hpp"
#include "common/base/process.hpp"

namespace tavrel {
namespace {

using namespace std::chrono_literals;

template <class Done>
bool wait_for(Done done) {
  for (const auto give_up = std::chrono::steady_clock::now() + 60s; !done();) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Threads that end as fast as they start, many of them ended before the next one starts: a thread record that
// two threads shared would run one work twice, or one not at all.
TEST(DetachedThread, RunsEachWorkOnceAndThenLetsGoOfIt) {
  constexpr int kWorks = 2000;
  struct Runs {
    std::vector<std::atomic<int>> each = std::vector<std::atomic<int>>(kWorks);
    std::atomic<int> total = 0;
  };
  const auto runs = std::make_shared<Runs>();  // a work that came late would find it still there
  for (int i = 0; i < kWorks; ++i) {
    start_detached([runs, i] {
      ++runs->each[i];
      ++runs->total;
    });
    if (i % 8 == 0) {
      ASSERT_TRUE(wait_for([&] { return runs->total >= i - 4; })) << "work " << i - 4 << " never ran";
    }
  }
  ASSERT_TRUE(wait_for([&] { return runs->total == kWorks; })) << runs->total << " of " << kWorks << " ran";
  for (int i = 0; i < kWorks; ++i) EXPECT_EQ(runs->each[i], 1) << "work " << i;
  EXPECT_TRUE(wait_for([&] { return runs.use_count() == 1; })) << "a finished work still holds what it took";
}

TEST(DetachedThread, ALeftThreadGoesOnToItsEndUnderItsName) {
  struct Flags {
    std::atomic<bool> named = false;
    std::atomic<bool> go = false;
    std::atomic<bool> ended = false;
  };
  const auto flags = std::make_shared<Flags>();
  std::thread running([flags] {
    name_this_thread("left-to-end");
    flags->named = true;
    while (!flags->go) std::this_thread::sleep_for(1ms);
    flags->ended = true;
  });
  ASSERT_TRUE(wait_for([&] { return flags->named.load(); }));
  let_end_alone(std::move(running), "left-to-end");
  EXPECT_FALSE(running.joinable());
  flags->go = true;
  // Waiting for the name waits for the thread and for the one that joins it, which bears the same name.
  EXPECT_TRUE(wait_for_threads_named("left-to-end", 60s));
  EXPECT_TRUE(flags->ended);

  std::thread finished([] {});
  finished.join();
  let_end_alone(std::move(finished), "left-to-end");  // not joinable: nothing to leave
}

// The moment a detach after the work has ended went wrong in: each thread is left just as its work ends, with
// other threads starting around it.
TEST(DetachedThread, ThreadsLeftAsTheyEndSpoilNoOtherThread) {
  constexpr int kRounds = 300;
  struct Runs {
    std::vector<std::atomic<int>> each = std::vector<std::atomic<int>>(kRounds);
    std::atomic<int> total = 0;
  };
  const auto runs = std::make_shared<Runs>();
  for (int i = 0; i < kRounds; ++i) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread ending([ended] { *ended = true; });
    ASSERT_TRUE(wait_for([&] { return ended->load(); }));
    let_end_alone(std::move(ending), "left-as-it-ends");
    start_detached([runs, i] {
      ++runs->each[i];
      ++runs->total;
    });
  }
  ASSERT_TRUE(wait_for([&] { return runs->total == kRounds; })) << runs->total << " of " << kRounds << " ran";
  for (int i = 0; i < kRounds; ++i) EXPECT_EQ(runs->each[i], 1) << "work " << i;
  EXPECT_TRUE(wait_for_threads_named("left-as-it-ends", 60s));
}

}  // namespace
}  // namespace tavrel

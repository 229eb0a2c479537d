#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "common/base/detached_thread.hpp"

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

TEST(DetachedThread, ALeftThreadGoesOnToItsEnd) {
  std::atomic<bool> go = false;
  std::atomic<bool> ended = false;
  std::thread running([&] {
    while (!go) std::this_thread::sleep_for(1ms);
    ended = true;
  });
  let_end_alone(std::move(running));
  EXPECT_FALSE(running.joinable());
  EXPECT_FALSE(ended);
  go = true;
  EXPECT_TRUE(wait_for([&] { return ended.load(); }));

  std::thread finished([] {});
  finished.join();
  let_end_alone(std::move(finished));  // not joinable: nothing to leave
}

}  // namespace
}  // namespace tavrel

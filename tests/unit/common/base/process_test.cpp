#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/base/process.hpp"

namespace tavrel {
namespace {

using namespace std::chrono_literals;

TEST(WaitForThreadsNamed, WaitsUntilTheNamedThreadHasEnded) {
  EXPECT_TRUE(wait_for_threads_named("nobody-has-this", 0ms));

  std::atomic<bool> named = false;
  std::atomic<bool> leave = false;
  std::thread worker([&] {
    name_this_thread("short-lived");
    named = true;
    while (!leave) std::this_thread::sleep_for(1ms);
  });
  while (!named) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(wait_for_threads_named("short-lived", 20ms)) << "it is still there";
  leave = true;
  EXPECT_TRUE(wait_for_threads_named("short-lived", 10s));
  worker.join();
}

}  // namespace
}  // namespace tavrel

// The baseline of the hand-off latency: one thread wakes another that sleeps on a condition variable, as a decoded
// picture wakes the window, and the sleeper notes how long after the signal it ran.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/measure.hpp"
#include "viewer/menus/stage_rings.hpp"

namespace tavrel::bench {
namespace {

constexpr int kWakes = 1200;
constexpr auto kApart = std::chrono::milliseconds(2);  // long enough that the sleeper is asleep again

struct Wakes {
  int64_t p50_us = 0;
  int64_t p99_us = 0;

  static json::Record<Wakes> json_record() {
    return {"struct Wakes", {json::required("p50_us", &Wakes::p50_us), json::required("p99_us", &Wakes::p99_us)}};
  }
};

Wakes measure() {
  std::mutex mutex;
  std::condition_variable woken;
  std::optional<Instant> signalled;
  bool done = false;
  std::vector<uint32_t> waits;
  std::thread sleeper([&] {
    std::unique_lock lock(mutex);
    while (true) {
      woken.wait(lock, [&] { return signalled || done; });
      if (!signalled) return;
      waits.push_back(static_cast<uint32_t>(whole_us(Clock::now() - *signalled)));
      signalled.reset();
    }
  });
  for (int i = 0; i < kWakes; ++i) {
    std::this_thread::sleep_for(kApart);
    {
      const std::scoped_lock lock(mutex);
      signalled = Clock::now();
    }
    woken.notify_one();
  }
  {
    const std::scoped_lock lock(mutex);
    done = true;
  }
  woken.notify_one();
  sleeper.join();
  menus::Ring ring;  // the window's own percentile, over the last of the wakes
  for (const uint32_t wait : waits) ring.push(wait);
  return {ring.percentile(0.5), ring.percentile(0.99)};
}

}  // namespace
}  // namespace tavrel::bench

int main() {
  std::printf("%s\n", tavrel::json::to_text(tavrel::bench::measure()).c_str());
  return 0;
}

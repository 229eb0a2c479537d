#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "common/base/json.hpp"
#include "common/base/time.hpp"

// A row's figures: the product's path and its bare baseline, timed in alternating rounds so that whatever else the
// machine is doing weighs on both alike. The runner reads the one JSON line that a bench program prints.
namespace tavrel::bench {

struct Rounds {
  std::vector<int64_t> ours_ns;
  std::vector<int64_t> bare_ns;
  int64_t work = 0;  // what one round does (frames, bytes), for the runner to state rates

  static json::Record<Rounds> json_record() {
    return {"struct Rounds",
            {json::required("ours_ns", &Rounds::ours_ns), json::required("bare_ns", &Rounds::bare_ns),
             json::required("work", &Rounds::work)}};
  }
};

inline int64_t time_ns(const std::function<void()>& round) {
  const Instant start = Clock::now();
  round();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// One warm-up of each, then `count` rounds of each, alternating.
inline Rounds alternate(int count, int64_t work, const std::function<void()>& ours, const std::function<void()>& bare) {
  ours();
  bare();
  Rounds rounds{.work = work};
  for (int i = 0; i < count; ++i) {
    rounds.ours_ns.push_back(time_ns(ours));
    rounds.bare_ns.push_back(time_ns(bare));
  }
  return rounds;
}

inline void print(const Rounds& rounds) {
  std::printf("%s\n", json::to_text(rounds).c_str());
  std::fflush(stdout);
}

}  // namespace tavrel::bench

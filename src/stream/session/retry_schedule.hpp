#pragma once

#include <cstdint>
#include <optional>

#include "common/base/time.hpp"

// The re-connect back-off: jittered and exponential, capped, with a five-minute clock that the session task
// restarts whenever a session that ran loses its stream. Owned by the session task.
namespace tavrel::session {

inline constexpr Duration kGiveUpAfter = 300s;

struct RetrySchedule {
  std::optional<uint32_t> max_attempts;  // none: no limit
  uint64_t base_ms = 250;
  uint64_t cap_ms = 15'000;
  double factor = 2.0;
  uint32_t attempts = 0;
  Instant started;

  // A delay drawn from [0, bound] where the bound doubles per attempt up to the cap; none once the attempts are
  // used up. `jitter` is clamped to [0, 1].
  std::optional<Duration> next_delay(double jitter);
  void restart(Instant now);
};

// A fraction in [0, 1) from the wall clock's nanoseconds, so that viewers that lost one host do not return in step.
double wall_clock_jitter(uint64_t unix_ns);

// "5m00s"
std::string minutes_and_seconds(Duration span);

}  // namespace tavrel::session

#include <gmock/gmock.h>

#include "desktop/app/frame_due.hpp"

namespace tavrel::app {
namespace {

TEST(FrameDue, WorkThatRunsIsLookedAtUntilItEnds) {
  const Instant now{};
  const struct {
    Pending pending;
    std::optional<Duration> after;
  } cases[] = {
      {{}, std::nullopt},  // idle: only input or a wake draws
      {{.logins_wake = 40s}, 40s},
      {{.logins_wake = 40s, .logins_busy = true}, kBusyLookEvery},
      {{.sessions_running = true}, kSessionLookEvery},
      {{.sessions_running = true, .probe_running = true}, kProbeLookEvery},
      {{.logins_wake = 10ms, .fetch_running = true}, 10ms},
      {{.logins_wake = -5s}, 0s},
  };
  for (const auto& row : cases) {
    const auto due = next_frame_due(now, row.pending);
    EXPECT_EQ(due, row.after ? std::optional(now + *row.after) : std::nullopt);
  }
}

}  // namespace
}  // namespace tavrel::app

#include <gmock/gmock.h>

#include "stream/session/retry_schedule.hpp"

namespace tavrel::session {
namespace {

using std::chrono::milliseconds;

TEST(RetrySchedule, TheBoundDoublesUpToTheCap) {
  RetrySchedule schedule;
  const int64_t bounds[] = {250, 500, 1'000, 2'000, 4'000, 8'000, 15'000, 15'000, 15'000};
  for (const int64_t bound : bounds) EXPECT_EQ(schedule.next_delay(1.0), milliseconds(bound));
  EXPECT_EQ(schedule.attempts, 9u);

  schedule.restart(Instant{} + 1s);
  EXPECT_EQ(schedule.attempts, 0u);
  EXPECT_EQ(schedule.started, Instant{} + 1s);
  EXPECT_EQ(schedule.next_delay(0.5), milliseconds(125));
  // A long outage: the exponent overflows a double's range and the cap still holds.
  schedule.attempts = 5'000;
  EXPECT_EQ(schedule.next_delay(1.0), milliseconds(15'000));
}

TEST(RetrySchedule, JitterIsClampedAndTheLimitHolds) {
  RetrySchedule schedule{.max_attempts = 2};
  EXPECT_EQ(schedule.next_delay(-3.0), milliseconds(0));
  EXPECT_EQ(schedule.next_delay(7.0), milliseconds(500));
  EXPECT_EQ(schedule.next_delay(0.5), std::nullopt);
  EXPECT_EQ(schedule.attempts, 2u);
}

TEST(RetrySchedule, JitterFromTheWallClockAndTheLimitText) {
  EXPECT_DOUBLE_EQ(wall_clock_jitter(1'700'000'000'123'456'789), 0.456789);
  EXPECT_DOUBLE_EQ(wall_clock_jitter(0), 0.0);
  EXPECT_EQ(minutes_and_seconds(kGiveUpAfter), "5m00s");
  EXPECT_EQ(minutes_and_seconds(61s + 900ms), "1m01s");
}

}  // namespace
}  // namespace tavrel::session

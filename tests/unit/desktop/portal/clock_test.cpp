#include <gtest/gtest.h>

#include "desktop/portal/clock.hpp"

namespace tavrel::portal {
namespace {

TEST(Clock, CountsFromNineteenSeventyAndNeverBefore) {
  constexpr uint64_t kTicksTo1970 = 116'444'736'000'000'000;
  const struct {
    uint64_t ticks;
    uint64_t ms;
  } cases[] = {
      {0, 0},                     // 1601
      {kTicksTo1970 - 1, 0},      // the last tick of 1969
      {kTicksTo1970, 0},          // the epoch itself
      {kTicksTo1970 + 9'999, 0},  // a part of a millisecond is dropped
      {kTicksTo1970 + 10'000, 1},
      {kTicksTo1970 + 17'000'000'000'000'000, 1'700'000'000'000},  // 2023-11-14T22:13:20Z
      {UINT64_MAX, (UINT64_MAX - kTicksTo1970) / 10'000},
  };
  for (const auto& row : cases) EXPECT_EQ(unix_ms_from_filetime(row.ticks), UnixMs(row.ms)) << row.ticks;
}

TEST(Clock, ReadsTheSystemClock) {
  const UnixMs now = unix_ms_now();
  EXPECT_GT(now, UnixMs(1'700'000'000'000));
  EXPECT_LE(now, unix_ms_now());
}

}  // namespace
}  // namespace tavrel::portal

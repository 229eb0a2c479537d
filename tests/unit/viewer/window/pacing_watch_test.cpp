#include <gtest/gtest.h>

#include "viewer/window/pacing_watch.hpp"

namespace tavrel::window {
namespace {

// Intervals of 16.667 ms, one in 50 of them 25 ms and the next, which makes up for it, 8.333 ms: the median is the
// steady one, and 2 in 50 lie 8.333 ms from it, which is more than the 1 in 100 that the 99th percentile passes.
TEST(PacingWatch, ReportsTheSpreadOfTheIntervalsAroundTheirMedianAndThePicturesReplaced) {
  PacingWatch watch;
  Instant at{};
  EXPECT_FALSE(watch.on_present(at, 3)) << "the first picture makes no interval, and what it replaced is not counted";
  std::optional<PacingReport> report;
  for (uint32_t i = 0; i < PacingWatch::kPictures; ++i) {
    const Duration interval = i % 50 == 0 ? 25000us : i % 50 == 1 ? 8333us : 16667us;
    at += interval;
    ASSERT_FALSE(report) << i;
    report = watch.on_present(at, i == 7 ? 2 : 0);
  }
  ASSERT_TRUE(report);
  EXPECT_EQ(report->interval_p50_us, 16667u);
  EXPECT_EQ(report->spread_p99_us, 8334u);
  EXPECT_EQ(report->pictures, PacingWatch::kPictures);
  EXPECT_EQ(report->replaced, 2u);

  // The next report counts afresh: a steady run has no spread and replaced nothing.
  for (uint32_t i = 0; i + 1 < PacingWatch::kPictures; ++i) EXPECT_FALSE(watch.on_present(at += 16667us, 0));
  report = watch.on_present(at += 16667us, 0);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->spread_p99_us, 0u);
  EXPECT_EQ(report->replaced, 0u);
}

}  // namespace
}  // namespace tavrel::window

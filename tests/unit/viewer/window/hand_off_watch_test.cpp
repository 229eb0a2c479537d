#include <gtest/gtest.h>

#include "viewer/window/hand_off_watch.hpp"

namespace tavrel::window {
namespace {

// Each report covers the pictures since the last, and the wait excludes decoding; a negative wait counts as none.
TEST(HandOffWatch, ReportsTheWaitsSinceTheLastReportLessDecoding) {
  HandOffWatch watch;
  const Instant start{};
  std::optional<HandOffReport> report;
  for (uint32_t i = 0; i < HandOffWatch::kPictures; ++i) {
    // Waits of 1 ms, and 1 in 50 of 9 ms; every picture took 4 ms to decode.
    const Duration waited = i % 50 == 0 ? 9ms : 1ms;
    ASSERT_FALSE(report) << i;
    report = watch.on_picture(start, 4ms, start + 4ms + waited);
  }
  ASSERT_TRUE(report);
  EXPECT_EQ(report->p50_us, 1000u);
  EXPECT_EQ(report->p99_us, 9000u);
  EXPECT_EQ(report->pictures, HandOffWatch::kPictures);

  for (uint32_t i = 0; i + 1 < HandOffWatch::kPictures; ++i) EXPECT_FALSE(watch.on_picture(start, 5ms, start + 1ms));
  EXPECT_EQ(watch.on_picture(start, 5ms, start + 1ms)->p99_us, 0u);
}

}  // namespace
}  // namespace tavrel::window

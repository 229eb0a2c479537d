#include <gtest/gtest.h>

#include "viewer/window/hand_off_watch.hpp"

namespace tavrel::window {
namespace {

// Each report covers the pictures since the last, and the wait excludes decoding; a negative wait counts as none.
// The part before decoding is reported apart, as its own 99th percentile.
TEST(HandOffWatch, ReportsTheWaitsSinceTheLastReportLessDecoding) {
  HandOffWatch watch;
  const Instant start{};
  std::optional<HandOffReport> report;
  for (uint32_t i = 0; i < HandOffWatch::kPictures; ++i) {
    // Waits of 1 ms, and 1 in 50 of 9 ms, of which 0.5 ms, and 1 in 25 of 3 ms, came before decoding; every
    // picture took 4 ms to decode.
    const Duration waited = i % 50 == 0 ? 9ms : 1ms;
    const Duration before_decoding = i % 25 == 1 ? 3ms : 500us;
    ASSERT_FALSE(report) << i;
    report = watch.on_picture(start, before_decoding, 4ms, start + 4ms + waited);
  }
  ASSERT_TRUE(report);
  EXPECT_EQ(report->p50_us, 1000u);
  EXPECT_EQ(report->p99_us, 9000u);
  EXPECT_EQ(report->before_decoding_p99_us, 3000u);
  EXPECT_EQ(report->pictures, HandOffWatch::kPictures);

  for (uint32_t i = 0; i + 1 < HandOffWatch::kPictures; ++i) {
    EXPECT_FALSE(watch.on_picture(start, -1ms, 5ms, start + 1ms));
  }
  report = watch.on_picture(start, -1ms, 5ms, start + 1ms);
  EXPECT_EQ(report->p99_us, 0u);
  EXPECT_EQ(report->before_decoding_p99_us, 0u);
}

}  // namespace
}  // namespace tavrel::window

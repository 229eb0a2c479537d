#include <gtest/gtest.h>

#include "playback/video/decode_cost.hpp"

namespace tavrel::video {
namespace {

using std::chrono::milliseconds;

TEST(DecodeCost, ReportsAveragesAtMostEveryFiveSeconds) {
  const DecodeCost::Clock::time_point opened{};
  DecodeCost cost(opened);
  cost.add_gpu_copy(milliseconds(3));
  EXPECT_FALSE(cost.count_picture(opened + milliseconds(4999)));  // not five whole seconds yet
  cost.add_gpu_copy(milliseconds(1));
  cost.add_readback(std::chrono::microseconds(2500));
  cost.add_convert(std::chrono::microseconds(700));
  const auto report = cost.count_picture(opened + milliseconds(5000));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->frames, 2U);
  EXPECT_DOUBLE_EQ(report->gpu_copy_ms, 2.0);
  EXPECT_DOUBLE_EQ(report->readback_ms, 1.25);
  EXPECT_DOUBLE_EQ(report->convert_ms, 0.35);
  // The window starts again at the report.
  EXPECT_FALSE(cost.count_picture(opened + milliseconds(9999)));
  const auto next = cost.count_picture(opened + milliseconds(10000));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->frames, 2U);
  EXPECT_DOUBLE_EQ(next->gpu_copy_ms, 0.0);
}

}  // namespace
}  // namespace tavrel::video

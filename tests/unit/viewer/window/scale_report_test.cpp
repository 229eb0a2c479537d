#include <gtest/gtest.h>

#include "viewer/window/scale_report.hpp"

namespace tavrel::window {
namespace {

input::ViewSizes sizes(uint32_t picture_width, uint32_t picture_height, uint32_t window_width, uint32_t window_height) {
  return {picture_width, picture_height, window_width, window_height};
}

TEST(ScaleReport, SaysOncePerSizeAndScaleThatThePictureIsScaled) {
  ScaleReport report;
  EXPECT_FALSE(report.check(sizes(1920, 1080, 1920, 1080)));
  EXPECT_FALSE(report.check(sizes(1920, 1080, 1940, 1090)));  // within 2%: not worth saying
  const auto note = report.check(sizes(1920, 1080, 1280, 720));
  ASSERT_TRUE(note);
  EXPECT_EQ(note->host, "1920x1080");
  EXPECT_EQ(note->shown, "1280x720");
  EXPECT_EQ(note->scale, "0.67x");
  EXPECT_FALSE(report.check(sizes(1920, 1080, 1280, 720)));
  EXPECT_FALSE(report.check(sizes(1920, 1080, 1920, 1080)));  // unscaled again: nothing said, nothing forgotten
  EXPECT_FALSE(report.check(sizes(1920, 1080, 1280, 720)));
  EXPECT_TRUE(report.check(sizes(1920, 1080, 960, 540)));
}

}  // namespace
}  // namespace tavrel::window

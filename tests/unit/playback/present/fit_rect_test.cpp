#include <gtest/gtest.h>

#include "playback/present/fit_rect.hpp"

namespace tavrel::present {
namespace {

TEST(FitRect, LetterboxesPillarboxesAndFills) {
  struct Case {
    uint32_t pw, ph, ww, wh;
    float x, y, width, height;
  };
  for (const Case& c : {
           Case{1920, 1080, 1280, 1024, 0, 152, 1280, 720},  // bars above and below
           Case{1080, 1920, 1280, 720, 437, 0, 405, 720},    // bars at the sides; 405 rounded from 405.0
           Case{1280, 720, 1280, 720, 0, 0, 1280, 720},      // the window's own size
           Case{0, 0, 0, 0, 0, 0, 1, 1},                     // every 0 counts as 1
           Case{3, 2, 2, 2, 0, 0, 2, 1},                     // 1.333 rounds down, the odd pixel halved down
           Case{100000, 1, 10, 10, 0, 4, 10, 1},             // never thinner than a pixel
       }) {
    const FitRect rect = fit_rect(c.pw, c.ph, c.ww, c.wh);
    EXPECT_EQ(rect.x, c.x) << c.pw << "x" << c.ph << " in " << c.ww << "x" << c.wh;
    EXPECT_EQ(rect.y, c.y) << c.pw << "x" << c.ph << " in " << c.ww << "x" << c.wh;
    EXPECT_EQ(rect.width, c.width) << c.pw << "x" << c.ph << " in " << c.ww << "x" << c.wh;
    EXPECT_EQ(rect.height, c.height) << c.pw << "x" << c.ph << " in " << c.ww << "x" << c.wh;
  }
}

TEST(FitRect, RoundsHalvesAwayFromZero) {
  // 5 x 2 into 3 x 3 is 3 x 1.2; 2 x 1 into 5 x 5 is 5 x 2.5.
  EXPECT_EQ(fit_rect(5, 2, 3, 3).height, 1);
  EXPECT_EQ(fit_rect(2, 1, 5, 5).height, 3);  // 2.5 becomes 3
}

TEST(FitPlacement, ScalesTheFullWindowTriangleOntoTheRectangle) {
  const FitPlacement placement = fit_placement(1920, 1080, 1280, 1024);
  EXPECT_EQ(placement.x, 0u);
  EXPECT_EQ(placement.y, 152u);
  EXPECT_EQ(placement.width, 1280u);
  EXPECT_EQ(placement.height, 720u);
  EXPECT_FLOAT_EQ(placement.scale_x, 1.0f);
  EXPECT_FLOAT_EQ(placement.scale_y, 0.703125f);

  const FitPlacement same = fit_placement(640, 480, 640, 480);
  EXPECT_EQ(same.scale_x, 1.0f);
  EXPECT_EQ(same.scale_y, 1.0f);
}

}  // namespace
}  // namespace tavrel::present

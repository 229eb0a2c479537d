#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "viewer/input/letterbox.hpp"

namespace tavrel::input {
namespace {

TEST(Letterbox, FitsThePictureCentredWithBars) {
  struct Row {
    ViewSizes sizes;
    FitRect rect;
  };
  for (const Row& row : {
           Row{{1920, 1080, 1280, 800}, {0, 40, 1280, 720}},
           Row{{1920, 1080, 1280, 1024}, {0, 152, 1280, 720}},
           Row{{1920, 1080, 1920, 1080}, {0, 0, 1920, 1080}},
           Row{{1080, 1920, 1000, 1000}, {218, 0, 563, 1000}},  // 562.5 rounds away from zero
           Row{{0, 0, 1280, 720}, {280, 0, 720, 720}},          // nothing drawn yet counts as 1 x 1
           Row{{1920, 1080, 0, 0}, {0, 0, 1, 1}},
       }) {
    const ViewSizes& s = row.sizes;
    EXPECT_EQ(fit_rect(s.picture_width, s.picture_height, s.window_width, s.window_height), row.rect)
        << s.picture_width << "x" << s.picture_height << " in " << s.window_width << "x" << s.window_height;
  }
}

TEST(Letterbox, MapsThePicturesCornersToTheEndsOfTheScaleAndHoldsTheBarsToItsEdges) {
  const ViewSizes sizes{1920, 1080, 1280, 800};
  struct Row {
    double x, y;
    HostPoint host;
  };
  for (const Row& row : {
           Row{0, 40, {0, 0}},
           Row{1279, 759, {65535, 65535}},
           Row{640, 10, {32793, 0}},       // the top bar
           Row{640, 790, {32793, 65535}},  // the bottom bar
           Row{-50, 400, {0, 32813}},
           Row{5000, 400, {65535, 32813}},
           Row{std::nan(""), std::numeric_limits<double>::infinity(), {0, 65535}},
       }) {
    EXPECT_EQ(map_pointer(sizes, row.x, row.y), row.host) << row.x << "," << row.y;
  }
  EXPECT_EQ(map_pointer({1920, 1080, 1920, 1080}, 960, 0).x, 32785);
  // A picture one pixel wide: the extent term is held at 1.
  EXPECT_EQ(normalize_pointer(0, 0, {0, 0, 1, 1}), (HostPoint{0, 0}));
  EXPECT_EQ(normalize_pointer(1, 1, {0, 0, 1, 1}), (HostPoint{65535, 65535}));
}

TEST(Letterbox, PictureScaleIsTheShownWidthOverThePictures) {
  EXPECT_FLOAT_EQ(picture_scale({1920, 1080, 1280, 800}), 1280.0f / 1920.0f);
  EXPECT_FLOAT_EQ(picture_scale({0, 0, 1280, 720}), 720.0f);
}

}  // namespace
}  // namespace tavrel::input

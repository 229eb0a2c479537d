#include <gtest/gtest.h>

#include "playback/present/overlay_text.hpp"

namespace tavrel::present {
namespace {

std::array<uint8_t, 4> pixel(const OverlayImage& image, uint32_t x, uint32_t y) {
  const size_t at = (static_cast<size_t>(y) * image.width + x) * 4;
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

constexpr std::array<uint8_t, 4> kPanel{0, 0, 0, 192};
constexpr std::array<uint8_t, 4> kInk{255, 255, 255, 255};

TEST(OverlayText, SizesFollowTheLongestLineAndTheLineCount) {
  EXPECT_FALSE(render_overlay_text({}));
  const auto one = render_overlay_text({"abc"});
  EXPECT_EQ(one->width, 48u);
  EXPECT_EQ(one->height, 28u);
  const auto two = render_overlay_text({"a", "%(é)x"});  // unknown characters still take their cell
  EXPECT_EQ(two->width, 72u);
  EXPECT_EQ(two->height, 44u);
  EXPECT_EQ(two->rgba.size(), 72u * 44 * 4);
}

TEST(OverlayText, GlyphsAreDrawnDoubleOnTheTranslucentPanel) {
  const auto image = render_overlay_text({"A-"});
  // A's top row is 01110: columns 1 to 3, each 2 x 2, from (6, 6).
  EXPECT_EQ(pixel(*image, 6, 6), kPanel);
  EXPECT_EQ(pixel(*image, 8, 6), kInk);
  EXPECT_EQ(pixel(*image, 13, 7), kInk);
  EXPECT_EQ(pixel(*image, 14, 6), kPanel);
  // The hyphen's fourth row, in the second cell.
  EXPECT_EQ(pixel(*image, 18, 12), kInk);
  EXPECT_EQ(pixel(*image, 27, 13), kInk);
  EXPECT_EQ(pixel(*image, 18, 11), kPanel);

  EXPECT_EQ(render_overlay_text({"fps 60"})->rgba, render_overlay_text({"FPS 60"})->rgba);
  const auto blank = render_overlay_text({"   "});
  for (uint32_t y = 0; y < blank->height; ++y) {
    for (uint32_t x = 0; x < blank->width; ++x) ASSERT_EQ(pixel(*blank, x, y), kPanel);
  }
}

}  // namespace
}  // namespace tavrel::present

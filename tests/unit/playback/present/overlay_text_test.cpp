#include <gtest/gtest.h>

#include <array>

#include "playback/present/overlay_text.hpp"

namespace tavrel::present {
namespace {

std::array<uint8_t, 4> pixel(const OverlayImage& image, uint32_t x, uint32_t y) {
  const size_t at = (static_cast<size_t>(y) * image.width + x) * 4;
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

constexpr std::array<uint8_t, 4> kPanel{0, 0, 0, 192};
constexpr std::array<uint8_t, 4> kInk{255, 255, 255, 255};

bool cell_is_empty(const OverlayImage& image, uint32_t line, uint32_t at) {
  for (uint32_t y = 16 * line + 6; y < 16 * line + 20; ++y) {
    for (uint32_t x = 12 * at + 6; x < 12 * at + 16; ++x) {
      if (pixel(image, x, y) != kPanel) return false;
    }
  }
  return true;
}

TEST(OverlayText, SizesFollowTheLongestLineAndTheLineCount) {
  EXPECT_FALSE(render_overlay_text({}));
  const struct {
    std::vector<std::string> lines;
    uint32_t width, height;
  } cases[] = {{{"abc"}, 48, 28}, {{"a", "abcde"}, 72, 44}, {{"\u00e9t\u00e9"}, 48, 28}, {{""}, 12, 28}};
  for (const auto& row : cases) {
    const auto image = render_overlay_text(row.lines);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, row.width) << row.lines.back();
    EXPECT_EQ(image->height, row.height) << row.lines.back();
    EXPECT_EQ(image->rgba.size(), size_t{row.width} * row.height * 4);
  }
}

TEST(OverlayText, GlyphsAreDotsAtTwiceTheirSize) {
  const auto image = render_overlay_text({"A"});
  ASSERT_TRUE(image);
  EXPECT_EQ(pixel(*image, 0, 0), kPanel);
  // A's top row is 01110: its first dot is the 2 x 2 block at column 1 of the glyph, from (8, 6).
  EXPECT_EQ(pixel(*image, 6, 6), kPanel);
  for (uint32_t y : {6u, 7u}) {
    for (uint32_t x : {8u, 9u}) EXPECT_EQ(pixel(*image, x, y), kInk) << x << "," << y;
  }
  // Its fourth row is 11111: a bar across the whole cell.
  for (uint32_t x = 6; x < 16; ++x) EXPECT_EQ(pixel(*image, x, 6 + 2 * 3), kInk) << x;
}

TEST(OverlayText, SmallLettersAreCapitalsAndUnknownCharactersKeepTheirCell) {
  EXPECT_EQ(render_overlay_text({"rtt: 12 ms"})->rgba, render_overlay_text({"RTT: 12 MS"})->rgba);
  const auto unknown = render_overlay_text({"\u00e9\u20acA"});
  EXPECT_TRUE(cell_is_empty(*unknown, 0, 0));
  EXPECT_TRUE(cell_is_empty(*unknown, 0, 1));
  EXPECT_FALSE(cell_is_empty(*unknown, 0, 2));
  const auto spaces = render_overlay_text({"   "});
  for (size_t at = 0; at < spaces->rgba.size(); at += 4) ASSERT_EQ(spaces->rgba[at + 3], 192) << at;
}

TEST(OverlayText, TheFontDrawsItsFortyOneCharactersAndNoOtherPrintableOne) {
  // Hyphen to colon, the capitals (and so the small letters), backslash and the vertical bar.
  const std::string_view font = "-./0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz\\|";
  for (char character = '!'; character <= '~'; ++character) {
    const bool drawn = !cell_is_empty(*render_overlay_text({std::string(1, character)}), 0, 0);
    EXPECT_EQ(drawn, font.contains(character)) << character;
  }
}

}  // namespace
}  // namespace tavrel::present

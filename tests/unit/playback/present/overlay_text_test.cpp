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

// A font of two glyphs in a 4 x 2 atlas: "A" is a full 2 x 2 block, "B" a half-covered column; both advance 3.
struct TinyFont {
  std::array<uint8_t, 8> coverage{255, 255, 128, 0, 255, 255, 128, 0};
  GlyphAtlas atlas() const {
    return {.width = 4,
            .height = 2,
            .coverage = coverage,
            .line_height = 4,
            .glyph = [](char32_t character) -> std::optional<GlyphBox> {
              if (character == U'A') return GlyphBox{.left = 0, .top = 1, .width = 2, .height = 2, .advance = 3};
              if (character == U'B') return GlyphBox{.width = 1, .height = 2, .atlas_x = 2, .advance = 3};
              if (character == U' ') return GlyphBox{.advance = 3};
              return std::nullopt;
            }};
  }
};

TEST(OverlayText, SizesFollowTheWidestLineAndTheLineCount) {
  const TinyFont font;
  EXPECT_FALSE(render_overlay_text({}, font.atlas(), 2));
  const auto image = render_overlay_text({"ab", "a b a"}, font.atlas(), 2);
  EXPECT_EQ(image->width, 2u * 2 + 15);  // five advances of 3
  EXPECT_EQ(image->height, 2u * 2 + 8);  // two lines of 4
  EXPECT_EQ(image->rgba.size(), size_t{image->width} * image->height * 4);
  // A character the font lacks takes no room.
  EXPECT_EQ(render_overlay_text({"a%"}, font.atlas(), 0)->width, 3u);
}

TEST(OverlayText, GlyphsInCapitalsOverTheTranslucentPanel) {
  const TinyFont font;
  const auto image = render_overlay_text({"ab"}, font.atlas(), 2);
  EXPECT_EQ(pixel(*image, 0, 0), kPanel);
  EXPECT_EQ(pixel(*image, 2, 3), kInk);  // A from (2, 2 + 1)
  EXPECT_EQ(pixel(*image, 3, 4), kInk);
  EXPECT_EQ(pixel(*image, 2, 2), kPanel);
  EXPECT_EQ(pixel(*image, 5, 2), (std::array<uint8_t, 4>{128, 128, 128, 224}));  // B, half covered
  EXPECT_EQ(render_overlay_text({"ab"}, font.atlas(), 2)->rgba, render_overlay_text({"AB"}, font.atlas(), 2)->rgba);
}

TEST(OverlayText, GlyphsThatReachPastTheImageOrTheAtlasAreCut) {
  std::array<uint8_t, 4> coverage{255, 255, 255, 255};
  const GlyphAtlas wild{.width = 2,
                        .height = 2,
                        .coverage = coverage,
                        .line_height = 2,
                        .glyph = [](char32_t) -> std::optional<GlyphBox> {
                          return GlyphBox{.left = -3, .top = -3, .width = 9, .height = 9, .atlas_x = 1, .advance = 2};
                        }};
  // The only column inside the atlas lands left of the image: nothing is painted, and nothing is read past the end.
  const auto image = render_overlay_text({"x"}, wild, 1);
  for (uint32_t y = 0; y < image->height; ++y) {
    for (uint32_t x = 0; x < image->width; ++x) EXPECT_EQ(pixel(*image, x, y), kPanel);
  }
}

}  // namespace
}  // namespace tavrel::present

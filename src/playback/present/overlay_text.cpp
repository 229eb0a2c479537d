#include "playback/present/overlay_text.hpp"

#include <algorithm>
#include <cmath>

#include "common/base/text.hpp"

namespace tavrel::present {
namespace {

constexpr uint8_t kPanelAlpha = 192;

std::u32string characters(std::string_view line) {
  std::u32string result;
  while (!line.empty()) result.push_back(take_character(line).value_or(U'\uFFFD'));
  return result;
}

float line_width(const std::u32string& line, const GlyphAtlas& font) {
  float width = 0;
  for (char32_t character : line) {
    if (const auto box = font.glyph(character)) width += box->advance;
  }
  return width;
}

// White over the panel by the glyph's coverage; parts that fall outside the image or the atlas are left out.
void paint_glyph(OverlayImage& image, const GlyphAtlas& font, const GlyphBox& box, int pen_x, int pen_y) {
  for (int row = 0; row < box.height; ++row) {
    const int y = pen_y + box.top + row;
    const int source_y = box.atlas_y + row;
    if (y < 0 || y >= static_cast<int>(image.height) || source_y < 0 || source_y >= static_cast<int>(font.height)) {
      continue;
    }
    for (int column = 0; column < box.width; ++column) {
      const int x = pen_x + box.left + column;
      const int source_x = box.atlas_x + column;
      if (x < 0 || x >= static_cast<int>(image.width) || source_x < 0 || source_x >= static_cast<int>(font.width)) {
        continue;
      }
      const float cover = font.coverage[static_cast<size_t>(source_y) * font.width + source_x] / 255.0f;
      uint8_t* pixel = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
      const float kept = 1 - cover;
      for (int channel = 0; channel < 3; ++channel)
        pixel[channel] = static_cast<uint8_t>(std::lround(255 * cover + pixel[channel] * kept));
      pixel[3] = static_cast<uint8_t>(std::lround(255 * cover + pixel[3] * kept));
    }
  }
}

}  // namespace

std::optional<OverlayImage> render_overlay_text(const std::vector<std::string>& lines, const GlyphAtlas& font,
                                                uint32_t padding) {
  if (lines.empty()) return std::nullopt;
  std::vector<std::u32string> shown;
  float widest = 0;
  for (const std::string& line : lines) {
    shown.push_back(characters(ascii_upper(line)));
    widest = std::max(widest, line_width(shown.back(), font));
  }
  OverlayImage image{
      .width = 2 * padding + static_cast<uint32_t>(std::ceil(widest)),
      .height = 2 * padding + static_cast<uint32_t>(std::ceil(font.line_height * static_cast<float>(lines.size())))};
  image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
  for (size_t pixel = 0; pixel < image.rgba.size(); pixel += 4) image.rgba[pixel + 3] = kPanelAlpha;
  for (size_t index = 0; index < shown.size(); ++index) {
    float pen = static_cast<float>(padding);
    const int top =
        static_cast<int>(padding) + static_cast<int>(std::lround(font.line_height * static_cast<float>(index)));
    for (char32_t character : shown[index]) {
      const auto box = font.glyph(character);
      if (!box) continue;
      paint_glyph(image, font, *box, static_cast<int>(std::lround(pen)), top);
      pen += box->advance;
    }
  }
  return image;
}

}  // namespace tavrel::present

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The status and statistics panel as an image: lines of capitals, white on translucent black, in whatever font the
// atlas holds (the windows' own, Inter, in the viewer). Plain code: the atlas comes from the caller.
namespace tavrel::present {

struct OverlayImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // premultiplied, rows from the top, 4 bytes a pixel
};

// One glyph's coverage in the atlas, and where it goes from the pen at the top of its line, in pixels.
struct GlyphBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int atlas_x = 0;
  int atlas_y = 0;
  float advance = 0;
};

struct GlyphAtlas {
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint8_t> coverage;  // width x height, one byte a pixel
  float line_height = 0;
  std::function<std::optional<GlyphBox>(char32_t)> glyph;  // nothing: the character takes no room
};

// Each line is UTF-8. No lines, no image. `padding` is the panel's margin around the text, in pixels.
std::optional<OverlayImage> render_overlay_text(const std::vector<std::string>& lines, const GlyphAtlas& font,
                                                uint32_t padding);

}  // namespace tavrel::present

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The status and statistics panel as an image: lines of capitals in a built-in 5 x 7 dot font, drawn at twice its
// size, white on translucent black. Fixed pixels: the panel reads the same on every window and needs no font.
namespace tavrel::present {

struct OverlayImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // premultiplied, rows from the top, 4 bytes a pixel
};

// Each line is UTF-8; a character the font lacks keeps its cell empty. No lines, no image.
std::optional<OverlayImage> render_overlay_text(const std::vector<std::string>& lines);

}  // namespace tavrel::present

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The status and statistics panel: lines of capitals in a 5 x 7 dot font, drawn twice their size, white on
// translucent black.
namespace tavrel::present {

struct OverlayImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // rows from the top, 4 bytes a pixel
};

// Each line is UTF-8; a character the font lacks leaves its cell empty. No lines, no image.
std::optional<OverlayImage> render_overlay_text(const std::vector<std::string>& lines);

}  // namespace tavrel::present

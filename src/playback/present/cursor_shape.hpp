#pragma once

#include <cstdint>

#include "common/base/bytes.hpp"

// The host's pointer shapes, brought to this machine's cursor size. Plain code.
namespace tavrel::present {

// Straight (not premultiplied) RGBA, rows from the top.
struct CursorBitmap {
  Bytes rgba;
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t hotspot_x = 0;
  uint16_t hotspot_y = 0;

  bool operator==(const CursorBitmap&) const = default;
};

// A copy whose larger side is `size` pixels, bilinear with colour weighted by alpha so that transparent pixels
// give no colour to their neighbours; samples beyond the bitmap's edge take the edge pixel itself. A size of 0, a
// bitmap without pixels or one already of that size comes back unchanged. The bitmap must hold width x height x 4
// bytes.
CursorBitmap scale_shape(const CursorBitmap& bitmap, uint32_t size);

}  // namespace tavrel::present

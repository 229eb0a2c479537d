#pragma once

#include <cstdint>
#include <memory>

#include "common/base/bytes.hpp"
#include "playback/present/overlay_text.hpp"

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

// The host's pointer as the presenter draws it over the picture, while this machine's own pointer is elsewhere.
struct PointerPicture {
  uint64_t serial = 0;                        // the image is uploaded again only when this changes
  std::shared_ptr<const OverlayImage> image;  // premultiplied, at this machine's cursor size
  uint16_t hotspot_x = 0;
  uint16_t hotspot_y = 0;
  uint16_t x = 0;  // across the picture, 0..65535
  uint16_t y = 0;
};

// The premultiplied image that the overlay pass blends; a bitmap whose bytes do not match its size gives none.
std::shared_ptr<const OverlayImage> premultiplied(const CursorBitmap& bitmap);

// Where the pointer's top-left corner goes in the window, for a picture drawn into `picture` (window pixels).
std::pair<float, float> pointer_corner(const PointerPicture& pointer, float picture_x, float picture_y,
                                       float picture_width, float picture_height);

}  // namespace tavrel::present

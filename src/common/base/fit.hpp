#pragma once

#include <cstdint>

#include "common/base/rect.hpp"

namespace tavrel {

// Where a picture goes in a window: scaled to fit with its aspect ratio kept (the scaled sides rounded, halves away
// from zero), centred, with bars on the other axis; the odd pixel of a bar goes to the right and the bottom. Sizes of
// 0 count as 1, so the smallest picture is 1 x 1. The presenter draws into this rectangle and the pointer maps back
// through the same one.
Rect<uint32_t> fit_picture(uint32_t picture_width, uint32_t picture_height, uint32_t window_width,
                           uint32_t window_height);

// The same rectangle in the floats that drawing and the pointer's scaling take: whole numbers, carried as floats.
struct FitRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  friend bool operator==(const FitRect&, const FitRect&) = default;
};

FitRect fit_rect(uint32_t picture_width, uint32_t picture_height, uint32_t window_width, uint32_t window_height);

}  // namespace tavrel

#pragma once

#include <cstdint>

// Where a picture goes in a window: scaled to fit with its aspect ratio kept, centred, with bars on the other axis.
namespace tavrel::present {

struct FitRect {
  float x = 0;
  float y = 0;
  float width = 1;
  float height = 1;
};

// fit_picture(), in the floats the drawing takes. Sizes of 0 count as 1.
FitRect fit_rect(uint32_t picture_width, uint32_t picture_height, uint32_t window_width, uint32_t window_height);

// The rectangle in whole window pixels, for the scissor, and the scale that shrinks a full-window triangle about the
// window's centre onto it.
struct FitPlacement {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 1;
  uint32_t height = 1;
  float scale_x = 1;
  float scale_y = 1;
};

FitPlacement fit_placement(uint32_t picture_width, uint32_t picture_height, uint32_t window_width,
                           uint32_t window_height);

}  // namespace tavrel::present

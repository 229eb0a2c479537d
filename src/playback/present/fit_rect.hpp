#pragma once

#include <cstdint>

#include "common/base/fit.hpp"

// Where a picture goes in a window: scaled to fit with its aspect ratio kept, centred, with bars on the other axis
// (fit_picture(), and fit_rect() in floats).
namespace tavrel::present {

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

#pragma once

#include <cstdint>

#include "common/base/fit.hpp"
#include "common/base/rect.hpp"

// Each viewer window shows one host monitor's picture scaled to fit and centred, with bars where the shapes differ.
// The host takes positions on a fixed scale, 0 to 65535 across its monitor, whatever the window's size.
namespace tavrel::input {

// The sizes a window's presenter keeps: the last frame drawn and the last size it was given.
struct ViewSizes {
  uint32_t picture_width = 0;
  uint32_t picture_height = 0;
  uint32_t window_width = 0;
  uint32_t window_height = 0;
};

// On the host's 0..65535 scale.
struct HostPoint {
  uint16_t x = 0;
  uint16_t y = 0;

  friend bool operator==(const HostPoint&, const HostPoint&) = default;
};

// fit_picture() for a window's sizes. Zero sizes count as 1, so the smallest picture is 1 x 1 and nothing divides
// by zero.
Rect<uint32_t> fit_rect_pixels(const ViewSizes& sizes);

// The picture's first pixel column maps to 0 and its last to 65535; a position in the bars is held to the nearest
// edge of the picture, so the host never receives one outside its monitor.
HostPoint normalize_pointer(double x, double y, const Rect<uint32_t>& rect);
HostPoint map_pointer(const ViewSizes& sizes, double x, double y);

// The letterbox width over the picture width: how much the picture is scaled on screen.
float picture_scale(const ViewSizes& sizes);

}  // namespace tavrel::input

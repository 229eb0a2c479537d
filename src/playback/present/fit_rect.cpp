#include "playback/present/fit_rect.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrel::present {
namespace {

uint32_t at_least_one(uint32_t size) { return std::max(size, 1u); }

// Negative and not-a-number values become 0; values past the range its largest.
uint32_t whole_pixels(float value) {
  if (!(value > 0)) return 0;
  if (value >= static_cast<float>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

}  // namespace

FitRect fit_rect(uint32_t picture_width, uint32_t picture_height, uint32_t window_width, uint32_t window_height) {
  const uint32_t pw = at_least_one(picture_width);
  const uint32_t ph = at_least_one(picture_height);
  const uint32_t ww = at_least_one(window_width);
  const uint32_t wh = at_least_one(window_height);
  const double scale = std::min(static_cast<double>(ww) / pw, static_cast<double>(wh) / ph);
  // std::round takes halves away from zero.
  const auto width = std::clamp<uint32_t>(static_cast<uint32_t>(std::round(pw * scale)), 1, ww);
  const auto height = std::clamp<uint32_t>(static_cast<uint32_t>(std::round(ph * scale)), 1, wh);
  const uint32_t x = (ww - width) / 2;  // halved downwards: the odd pixel goes to the right and the bottom
  const uint32_t y = (wh - height) / 2;
  return {
      .x = static_cast<float>(x),
      .y = static_cast<float>(y),
      .width = static_cast<float>(width),
      .height = static_cast<float>(height),
  };
}

FitPlacement fit_placement(uint32_t picture_width, uint32_t picture_height, uint32_t window_width,
                           uint32_t window_height) {
  const FitRect rect = fit_rect(picture_width, picture_height, window_width, window_height);
  return {
      .x = whole_pixels(rect.x),
      .y = whole_pixels(rect.y),
      .width = whole_pixels(rect.width),
      .height = whole_pixels(rect.height),
      .scale_x = rect.width / static_cast<float>(at_least_one(window_width)),
      .scale_y = rect.height / static_cast<float>(at_least_one(window_height)),
  };
}

}  // namespace tavrel::present

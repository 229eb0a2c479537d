#include "playback/present/fit_rect.hpp"

#include <algorithm>

#include "common/base/fit.hpp"

namespace tavrel::present {

FitPlacement fit_placement(uint32_t picture_width, uint32_t picture_height, uint32_t window_width,
                           uint32_t window_height) {
  const Rect<uint32_t> fit = fit_picture(picture_width, picture_height, window_width, window_height);
  return {
      .x = fit.x,
      .y = fit.y,
      .width = fit.width,
      .height = fit.height,
      .scale_x = static_cast<float>(fit.width) / static_cast<float>(std::max(window_width, 1u)),
      .scale_y = static_cast<float>(fit.height) / static_cast<float>(std::max(window_height, 1u)),
  };
}

}  // namespace tavrel::present

#include "common/base/fit.hpp"

#include <algorithm>
#include <cmath>

namespace tavrel {

Rect<uint32_t> fit_picture(uint32_t picture_width, uint32_t picture_height, uint32_t window_width,
                           uint32_t window_height) {
  const uint32_t pw = std::max(picture_width, 1u);
  const uint32_t ph = std::max(picture_height, 1u);
  const uint32_t ww = std::max(window_width, 1u);
  const uint32_t wh = std::max(window_height, 1u);
  const double scale = std::min(static_cast<double>(ww) / pw, static_cast<double>(wh) / ph);
  const auto width = std::clamp<uint32_t>(static_cast<uint32_t>(std::round(pw * scale)), 1, ww);
  const auto height = std::clamp<uint32_t>(static_cast<uint32_t>(std::round(ph * scale)), 1, wh);
  return {.x = (ww - width) / 2, .y = (wh - height) / 2, .width = width, .height = height};
}

FitRect fit_rect(uint32_t picture_width, uint32_t picture_height, uint32_t window_width, uint32_t window_height) {
  const Rect<uint32_t> fit = fit_picture(picture_width, picture_height, window_width, window_height);
  return {
      .x = static_cast<float>(fit.x),
      .y = static_cast<float>(fit.y),
      .width = static_cast<float>(fit.width),
      .height = static_cast<float>(fit.height),
  };
}

}  // namespace tavrel

#include "viewer/window/scale_report.hpp"

#include <algorithm>
#include <cmath>
#include <format>

namespace tavrel::window {

std::optional<ScaleNote> ScaleReport::check(const input::ViewSizes& sizes) {
  owner_.check();
  const float scale = input::picture_scale(sizes);
  if (std::abs(scale - 1.0f) <= 0.02f) return std::nullopt;
  const Key key{std::max(sizes.picture_width, 1u), std::max(sizes.picture_height, 1u),
                static_cast<uint32_t>(scale * 100.0f)};
  if (said_ == key) return std::nullopt;
  said_ = key;
  const Rect<uint32_t> shown = input::fit_rect_pixels(sizes);
  return ScaleNote{.host = std::format("{}x{}", key.width, key.height),
                   .shown = std::format("{}x{}", shown.width, shown.height),
                   .scale = std::format("{:.2f}x", scale)};
}

}  // namespace tavrel::window

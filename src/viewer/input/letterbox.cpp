#include "viewer/input/letterbox.hpp"

#include <algorithm>
#include <cmath>

#include "common/base/fit.hpp"

namespace tavrel::input {
namespace {

uint16_t to_scale(double position, uint32_t origin, uint32_t extent) {
  const double t = (position - origin) / std::max(static_cast<double>(extent) - 1, 1.0);
  if (std::isnan(t)) return 0;
  if (t > 1) return 65535;
  return static_cast<uint16_t>(std::clamp(std::round(std::max(t, 0.0) * 65535), 0.0, 65535.0));
}

}  // namespace

Rect<uint32_t> fit_rect_pixels(const ViewSizes& sizes) {
  return fit_picture(sizes.picture_width, sizes.picture_height, sizes.window_width, sizes.window_height);
}

HostPoint normalize_pointer(double x, double y, const Rect<uint32_t>& rect) {
  return {to_scale(x, rect.x, rect.width), to_scale(y, rect.y, rect.height)};
}

HostPoint map_pointer(const ViewSizes& sizes, double x, double y) {
  return normalize_pointer(x, y, fit_rect_pixels(sizes));
}

float picture_scale(const ViewSizes& sizes) {
  return static_cast<float>(fit_rect_pixels(sizes).width) / static_cast<float>(std::max(sizes.picture_width, 1u));
}

}  // namespace tavrel::input

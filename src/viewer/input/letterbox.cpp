#include "viewer/input/letterbox.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrel::input {
namespace {

double at_least_one(uint32_t side) { return side == 0 ? 1.0 : side; }

uint32_t to_u32(float value) {
  if (!(value > 0)) return 0;
  if (value >= static_cast<float>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

uint16_t to_scale(double position, uint32_t origin, uint32_t extent) {
  const double t = (position - origin) / std::max(static_cast<double>(extent) - 1, 1.0);
  if (std::isnan(t)) return 0;
  if (t > 1) return 65535;
  return static_cast<uint16_t>(std::clamp(std::round(std::max(t, 0.0) * 65535), 0.0, 65535.0));
}

}  // namespace

FitRect fit_rect(uint32_t picture_width, uint32_t picture_height, uint32_t window_width, uint32_t window_height) {
  const double picture_w = at_least_one(picture_width);
  const double picture_h = at_least_one(picture_height);
  const double window_w = at_least_one(window_width);
  const double window_h = at_least_one(window_height);
  const double scale = std::min(window_w / picture_w, window_h / picture_h);
  const double width = std::clamp(std::round(picture_w * scale), 1.0, window_w);
  const double height = std::clamp(std::round(picture_h * scale), 1.0, window_h);
  // The bars come from the sides given, not the ones raised to 1.
  const double x = width < window_width ? std::floor((window_width - width) / 2) : 0;
  const double y = height < window_height ? std::floor((window_height - height) / 2) : 0;
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height)};
}

Rect<uint32_t> fit_rect_pixels(const ViewSizes& sizes) {
  const FitRect rect = fit_rect(sizes.picture_width, sizes.picture_height, sizes.window_width, sizes.window_height);
  return {to_u32(rect.x), to_u32(rect.y), to_u32(rect.width), to_u32(rect.height)};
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

#include "viewer/window/host_pointer.hpp"

#include <cmath>

#include "common/base/fit.hpp"

namespace tavrel::window {

std::string_view presentation_name(CursorPresentation presentation) {
  switch (presentation) {
    case CursorPresentation::Drawing:
      return "Drawing";
    case CursorPresentation::NothingFromHost:
      return "NothingFromHost";
    case CursorPresentation::ShapeMissing:
      return "ShapeMissing";
    case CursorPresentation::HostHidingIt:
      return "HostHidingIt";
    case CursorPresentation::MenuHasIt:
      return "MenuHasIt";
  }
  return "?";
}

std::optional<CursorPresentation> choose_presentation(const PresentationFacts& facts) {
  if (facts.has_state && facts.visible && !facts.flyout_has_pointer) {
    return facts.shape_cached ? CursorPresentation::Drawing : CursorPresentation::ShapeMissing;
  }
  if (!facts.has_state) {
    if (facts.since_reset < std::chrono::seconds(5)) return std::nullopt;
    return CursorPresentation::NothingFromHost;
  }
  return facts.visible ? CursorPresentation::MenuHasIt : CursorPresentation::HostHidingIt;
}

input::WindowPoint host_to_window(const input::ViewSizes& sizes, input::HostPoint point) {
  const FitRect rect = fit_rect(sizes.picture_width, sizes.picture_height, sizes.window_width, sizes.window_height);
  const auto axis = [](float origin, float extent, uint16_t value) {
    return origin + std::max(extent - 1.0f, 1.0f) * static_cast<float>(value) / 65535.0f;
  };
  return {axis(rect.x, rect.width, point.x), axis(rect.y, rect.height, point.y)};
}

bool WarpStats::record_fired(const std::optional<input::WindowPoint>& from, input::WindowPoint to) {
  ++fired;
  const float jump = from ? std::hypot(to.x - from->x, to.y - from->y) : 0.0f;
  if (!std::isnan(jump)) max_jump_px = std::max(max_jump_px, jump);
  return !std::exchange(first_logged, true);
}

}  // namespace tavrel::window

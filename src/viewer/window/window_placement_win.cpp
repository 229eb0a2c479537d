#include "viewer/window/window_placement_win.hpp"

#include "viewer/window/placement_keeper.hpp"

namespace tavrel::window {
namespace {

settings::DisplayRect display_rect(const win::Display& display) {
  return {.x = display.x,
          .y = display.y,
          .width = display.width,
          .height = display.height,
          .scale_milli = scale_milli(display.dpi)};
}

}  // namespace

std::vector<settings::DisplayRect> display_rects(const std::vector<win::Display>& displays) {
  std::vector<settings::DisplayRect> rects;
  for (const win::Display& display : displays) rects.push_back(display_rect(display));
  return rects;
}

std::optional<settings::WindowPlacement> measure_placement(const win::Window& window) {
  if (window.fullscreen() || window.minimized()) return std::nullopt;
  const RECT outer = window.outer_rect();
  const win::PixelSize client = window.client_size();
  return settings::WindowPlacement{.x = outer.left,
                                   .y = outer.top,
                                   .width = static_cast<uint32_t>(std::max(client.width, 0)),
                                   .height = static_cast<uint32_t>(std::max(client.height, 0)),
                                   .display = display_rect(win::display_of(window.hwnd())),
                                   .maximized = window.maximized()};
}

win::WindowOptions::Place place_of(const settings::WindowPlacement& placement) {
  return {.x = placement.x,
          .y = placement.y,
          .client_width = static_cast<int>(std::max(placement.width, 1u)),
          .client_height = static_cast<int>(std::max(placement.height, 1u)),
          .maximized = placement.maximized};
}

void apply_placement(win::Window& window, const settings::WindowPlacement& placement) {
  window.place(place_of(placement));
}

}  // namespace tavrel::window

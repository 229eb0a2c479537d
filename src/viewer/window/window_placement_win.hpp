#pragma once

#include <optional>
#include <vector>

#include "common/settings/placement.hpp"
#include "common/win/display.hpp"
#include "common/win/window.hpp"

// A viewer window's place as the person's settings keep it, measured and put back. Main thread.
namespace tavrel::window {

std::vector<settings::DisplayRect> display_rects(const std::vector<win::Display>& displays);
// None for a window that is fullscreen or minimized: its last normal place stays stored.
std::optional<settings::WindowPlacement> measure_placement(const win::Window& window);
void apply_placement(win::Window& window, const settings::WindowPlacement& placement);
win::WindowOptions::Place place_of(const settings::WindowPlacement& placement);

}  // namespace tavrel::window

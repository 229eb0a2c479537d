#include "common/settings/placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/base/text.hpp"
#include "common/settings/destination_preferences.hpp"
#include "common/settings/settings.hpp"

namespace tavrel::settings {
namespace {

std::optional<uint16_t> monitor_number(std::string_view name) { return parse_number<uint16_t>(name); }

bool shows(std::span<const DisplayRect> displays, const DisplayRect& display) {
  return std::ranges::find(displays, display) != displays.end();
}

std::vector<const Placement*> newest_first(std::span<const Placement> placements) {
  std::vector<const Placement*> order;
  for (const Placement& placement : placements) order.push_back(&placement);
  std::ranges::stable_sort(order, std::greater{}, &Placement::last_used_unix_ms);
  return order;
}

// Where the arrangement of `displays` (already canonical) is kept, or the count when none is. A list read from the
// file is compared in canonical form too, since a file written by hand or by another version keeps its displays in
// the order it met them.
size_t arrangement_of(std::span<const Placement> placements, const std::vector<DisplayRect>& displays) {
  const auto same = std::ranges::find_if(placements, [&](const Placement& placement) {
    return placement.displays == displays || placement::canonical_displays(placement.displays) == displays;
  });
  return static_cast<size_t>(same - placements.begin());
}

// Of names that read as one number, the last in byte order counts.
PlacementMatch exact_match(const Placement& placement) {
  PlacementMatch match{.fullscreen = placement.fullscreen, .exact = true};
  for (const auto& [name, window] : placement.windows) {
    if (const auto number = monitor_number(name)) match.windows[*number] = window;
  }
  return match;
}

// Each window whose display is still there, from the newest arrangement that has one for its monitor.
PlacementMatch merged_match(std::span<const Placement> placements, std::span<const DisplayRect> displays) {
  PlacementMatch match;
  for (const Placement* placement : newest_first(placements)) {
    for (const auto& [name, window] : placement->windows) {
      const auto number = monitor_number(name);
      if (number && shows(displays, window.display)) match.windows.try_emplace(*number, window);
    }
  }
  return match;
}

// A window maximized where it was stored keeps the size it had before, to return to.
void remember(Placement& placement, uint16_t monitor, const WindowPlacement& window) {
  auto [entry, added] = placement.windows.try_emplace(std::to_string(monitor), window);
  if (added) return;
  WindowPlacement& stored = entry->second;
  if (window.maximized && stored.display == window.display) {
    stored = {stored.x, stored.y, stored.width, stored.height, window.display, true};
  } else {
    stored = window;
  }
}

}  // namespace

DisplayRect DisplayRect::create(int32_t x, int32_t y, uint32_t width, uint32_t height, double scale) {
  constexpr double kMost = std::numeric_limits<uint32_t>::max();
  const bool usable = std::isfinite(scale) && scale > 0;
  const double milli = usable ? std::clamp(std::round(scale * 1000), 1.0, kMost) : 1000;
  return {x, y, width, height, static_cast<uint32_t>(milli)};
}

json::Record<DisplayRect> DisplayRect::json_record() {
  using D = DisplayRect;
  return {"struct DisplayRect",
          {json::required("x", &D::x), json::required("y", &D::y), json::required("width", &D::width),
           json::required("height", &D::height), json::required("scale_milli", &D::scale_milli)}};
}

json::Record<WindowPlacement> WindowPlacement::json_record() {
  using W = WindowPlacement;
  return {"struct WindowPlacement",
          {json::required("x", &W::x), json::required("y", &W::y), json::required("width", &W::width),
           json::required("height", &W::height), json::required("display", &W::display),
           json::defaulted("maximized", &W::maximized)}};
}

json::Record<Placement> Placement::json_record() {
  using P = Placement;
  return {"struct Placement",
          {json::defaulted("displays", &P::displays), json::defaulted("windows", &P::windows),
           json::defaulted("fullscreen", &P::fullscreen), json::defaulted("last_used_unix_ms", &P::last_used_unix_ms)}};
}

namespace placement {

std::vector<DisplayRect> canonical_displays(std::span<const DisplayRect> displays) {
  std::vector<DisplayRect> canonical(displays.begin(), displays.end());
  std::ranges::sort(canonical);
  const auto repeats = std::ranges::unique(canonical);
  canonical.erase(repeats.begin(), repeats.end());
  return canonical;
}

PlacementMatch find(std::span<const Placement> placements, std::span<const DisplayRect> displays) {
  const std::vector<DisplayRect> current = canonical_displays(displays);
  if (current.empty()) return {};
  if (const size_t same = arrangement_of(placements, current); same < placements.size()) {
    return exact_match(placements[same]);
  }
  return merged_match(placements, current);
}

void record(std::vector<Placement>& placements, std::span<const DisplayRect> displays, const MonitorWindows& windows,
            bool fullscreen, UnixMs now_unix_ms) {
  std::vector<DisplayRect> current = canonical_displays(displays);
  if (current.empty()) return;
  auto same = placements.begin() + static_cast<ptrdiff_t>(arrangement_of(placements, current));
  if (same == placements.end()) same = placements.insert(placements.end(), Placement{.displays = std::move(current)});

  for (const auto& [monitor, window] : windows) remember(*same, monitor, window);
  same->fullscreen = fullscreen;
  same->last_used_unix_ms = now_unix_ms.ms();

  if (placements.size() > kArrangementsKept) {
    std::ranges::stable_sort(placements, std::greater{}, &Placement::last_used_unix_ms);
    placements.resize(kArrangementsKept);
  }
}

}  // namespace placement

PlacementMatch saved_placement(const Settings& settings, std::string_view destination,
                               std::span<const DisplayRect> displays) {
  const auto entry = settings.destinations.find(destination);
  if (entry == settings.destinations.end()) return {};
  return placement::find(entry->second.placements, displays);
}

void record_placement(Settings& settings, std::string_view destination, std::span<const DisplayRect> displays,
                      const MonitorWindows& windows, bool fullscreen, UnixMs now_unix_ms) {
  placement::record(destination_entry(settings, destination).placements, displays, windows, fullscreen, now_unix_ms);
  touch_destination(settings, destination, now_unix_ms);
}

}  // namespace tavrel::settings

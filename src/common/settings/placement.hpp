#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/json.hpp"
#include "common/base/ms_stamp.hpp"

// Where a destination's session windows were, remembered per arrangement of displays. Plain values; no state.
namespace tavrel::settings {

// One display, in physical pixels on the virtual desktop. The member order is the canonical order of a list.
struct DisplayRect {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t scale_milli = 1000;  // DPI / 96 in thousandths

  // A scale that is not a positive finite number counts as 100 %.
  static DisplayRect create(int32_t x, int32_t y, uint32_t width, uint32_t height, double scale);

  auto operator<=>(const DisplayRect&) const = default;

  static json::Record<DisplayRect> json_record();
};

struct WindowPlacement {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  DisplayRect display;  // the display the window was on
  bool maximized = false;

  bool operator==(const WindowPlacement&) const = default;

  static json::Record<WindowPlacement> json_record();
};

// The windows of one destination on one arrangement of displays.
struct Placement {
  std::vector<DisplayRect> displays;               // canonical as this program writes them
  std::map<std::string, WindowPlacement> windows;  // by monitor number in decimal; "0" is the main window
  bool fullscreen = false;
  uint64_t last_used_unix_ms = 0;

  bool operator==(const Placement&) const = default;

  static json::Record<Placement> json_record();
};

using MonitorWindows = std::map<uint16_t, WindowPlacement>;

struct PlacementMatch {
  MonitorWindows windows;
  bool fullscreen = false;
  bool exact = false;  // the saved arrangement equals the current one
};

struct Settings;

// The saved windows of `destination` that fit the current displays; an empty match for an unknown destination.
PlacementMatch saved_placement(const Settings& settings, std::string_view destination,
                               std::span<const DisplayRect> displays);

// Remembers the windows for `destination` on the current displays, and stamps its use. A change for update().
void record_placement(Settings& settings, std::string_view destination, std::span<const DisplayRect> displays,
                      const MonitorWindows& windows, bool fullscreen, UnixMs now_unix_ms);

namespace placement {

inline constexpr size_t kArrangementsKept = 5;

// Sorted by the member order, without repeats: how arrangements are compared.
std::vector<DisplayRect> canonical_displays(std::span<const DisplayRect> displays);

// The saved arrangement equal to the current one; else, from the newest arrangement first, each window whose
// display is present unchanged.
PlacementMatch find(std::span<const Placement> placements, std::span<const DisplayRect> displays);

// Monitors missing from `windows` keep what was stored for them. At most kArrangementsKept remain, newest first.
void record(std::vector<Placement>& placements, std::span<const DisplayRect> displays, const MonitorWindows& windows,
            bool fullscreen, UnixMs now_unix_ms);

}  // namespace placement
}  // namespace tavrel::settings

#pragma once

// The widths, in points of the available area, at which the window's views change their arrangement.
namespace tavrel::views {

// Rows, cards, prompts and the hints bar stand on one line from here.
inline constexpr float kWideRows = 620;
// The settings screen puts its sections in a column beside the rows from here.
inline constexpr float kWideSettings = 700;

inline bool rows_are_wide(float available_points) { return available_points >= kWideRows; }
inline bool settings_are_wide(float available_points) { return available_points >= kWideSettings; }

}  // namespace tavrel::views

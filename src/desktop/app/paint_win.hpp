#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <string_view>

#include "common/ui/frame.hpp"
#include "common/ui/palette.hpp"

// What the frame's own pieces (the sidebar's entries and tiles, the mark) draw with, beside the ui widgets. The
// window's thread, inside a frame.
namespace tavrel::app {

// A region that takes clicks and the keyboard's focus, with what the toolkit knows of it this frame.
struct Pressable {
  ImRect box;
  bool clicked = false;
  bool hovered = false;
  bool focused = false;           // for a screen reader, however it came
  bool keyboard_focused = false;  // draws the focus ring
};

// `id` names it within the region; nothing is shown of it.
Pressable pressable(std::string_view id, ImVec2 size);

void text_at(ui::Frame& ui, ImVec2 at, std::string_view text, ui::Colour colour, ui::TextStyle style,
             float letter_spacing_points = 0);
ImVec2 text_size(ui::Frame& ui, std::string_view text, ui::TextStyle style, float letter_spacing_points = 0);
// The text cut to the width with "...", so that a long name keeps its row.
std::string fitted(ui::Frame& ui, std::string_view text, ui::TextStyle style, float width);

void fill(ImRect box, ui::Colour colour, float radius);
void outline(ImRect box, ui::Colour colour, float radius, float stroke);

// The program's mark, painted: a screen seen through a window, sharp at any scale.
void paint_mark(ImVec2 at, float side);

}  // namespace tavrel::app

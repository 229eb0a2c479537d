#include "desktop/app/paint_win.hpp"

#include <cmath>

namespace tavrel::app {

Pressable pressable(std::string_view id, ImVec2 size) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  Pressable result{ImRect(at, at + size)};
  const ImGuiID key = ImGui::GetID(id.data(), id.data() + id.size());
  ImGui::ItemSize(size);
  if (!ImGui::ItemAdd(result.box, key)) return result;
  bool held = false;
  result.clicked = ImGui::ButtonBehavior(result.box, key, &result.hovered, &held);
  const ImGuiContext& context = *ImGui::GetCurrentContext();
  result.focused = context.NavId == key;
  result.keyboard_focused = result.focused && !context.NavDisableHighlight;
  return result;
}

void text_at(ui::Frame& ui, ImVec2 at, std::string_view text, ui::Colour colour, ui::TextStyle style,
             float letter_spacing_points) {
  ImFont* font = ui.font(style, text);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (letter_spacing_points == 0) {
    draw->AddText(font, font->FontSize, ImFloor(at), colour.packed(), text.data(), text.data() + text.size());
    return;
  }
  // The toolkit has no letter spacing: one character at a time.
  const char* next = text.data();
  const char* end = text.data() + text.size();
  while (next < end) {
    unsigned int character = 0;
    const int length = ImTextCharFromUtf8(&character, next, end);
    draw->AddText(font, font->FontSize, ImFloor(at), colour.packed(), next, next + length);
    at.x += font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, next, next + length).x + ui.pt(letter_spacing_points);
    next += std::max(length, 1);
  }
}

ImVec2 text_size(ui::Frame& ui, std::string_view text, ui::TextStyle style, float letter_spacing_points) {
  ImFont* font = ui.font(style, text);
  ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, text.data(), text.data() + text.size());
  size.x += ui.pt(letter_spacing_points) *
            static_cast<float>(ImTextCountCharsFromUtf8(text.data(), text.data() + text.size()));
  return size;
}

std::string fitted(ui::Frame& ui, std::string_view text, ui::TextStyle style, float width) {
  if (text_size(ui, text, style).x <= width) return std::string(text);
  std::string cut(text);
  while (!cut.empty() && text_size(ui, cut + "...", style).x > width) {
    do {
      cut.pop_back();
    } while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80);
    if (!cut.empty() && static_cast<unsigned char>(cut.back()) >= 0xC0) cut.pop_back();
  }
  return cut + "...";
}

void fill(ImRect box, ui::Colour colour, float radius) {
  ImGui::GetWindowDrawList()->AddRectFilled(box.Min, box.Max, colour.packed(), radius);
}

void outline(ImRect box, ui::Colour colour, float radius, float stroke) {
  // Inside the edge: the path runs half a stroke in.
  const ImVec2 in(stroke / 2, stroke / 2);
  ImGui::GetWindowDrawList()->AddRect(box.Min + in, box.Max - in, colour.packed(), radius, 0, stroke);
}

void paint_mark(ImVec2 at, float side) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float unit = side / 256;
  const auto p = [&](float x, float y) { return ImVec2(at.x + x * unit, at.y + y * unit); };
  const ImU32 white = ui::palette::kPanel.packed();
  draw->AddRectFilled(p(8, 8), p(248, 248), ui::palette::kAccent.packed(), 56 * unit);
  draw->AddRect(p(61, 77), p(195, 159), white, 8 * unit, 0, 18 * unit);
  draw->AddLine(p(96, 204), p(160, 204), white, 18 * unit);
  const ImVec2 tick[] = {p(104, 118), p(128, 142), p(152, 98)};
  draw->AddPolyline(tick, 3, white, 0, 16 * unit);
}

}  // namespace tavrel::app

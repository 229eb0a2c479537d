#include "common/ui/widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "common/ui/line_breaks.hpp"

namespace tavrel::ui {
namespace {

using namespace palette;

constexpr float kButtonRadius = 9;
constexpr float kCardRadius = 12;

ImU32 col(Colour colour) { return colour.packed(); }

std::string_view shown_part(std::string_view label) { return label.substr(0, label.find("##")); }

ImGuiID id_of(std::string_view label) { return ImGui::GetID(label.data(), label.data() + label.size()); }

Rect<float> pixel_rect(const ImRect& rect) { return {rect.Min.x, rect.Min.y, rect.GetWidth(), rect.GetHeight()}; }

// Focused by the keyboard: the ring shows for Tab and the arrow keys, not after a click.
bool keyboard_focused(ImGuiID id) {
  const ImGuiContext& context = *ImGui::GetCurrentContext();
  return context.NavId == id && !context.NavDisableHighlight;
}

// Focused at all, as a screen reader is told, whether by the keyboard or by a click.
bool has_focus(ImGuiID id) { return ImGui::GetCurrentContext()->NavId == id; }

void draw_text(Frame& ui, ImFont* font, ImVec2 at, Colour colour, std::string_view text) {
  (void)ui;
  ImGui::GetWindowDrawList()->AddText(font, font->FontSize, at, col(colour), text.data(), text.data() + text.size());
}

struct ButtonColours {
  Colour fill, text, border;
};

ButtonColours button_colours(ButtonKind kind, bool hovered, bool held) {
  switch (kind) {
    case ButtonKind::Primary:
      return {held ? kAccentPressed : hovered ? kAccentHovered : kAccent, kPanel, kAccent.with_alpha(0)};
    case ButtonKind::Destructive:
      return {held      ? Colour{150, 30, 24}
              : hovered ? Colour{196, 52, 43}
                        : kDestructive,
              kPanel, kDestructive.with_alpha(0)};
    case ButtonKind::Secondary:
    case ButtonKind::SecondaryDestructive:
      break;
  }
  return {held      ? kSecondaryPressed
          : hovered ? kSecondaryHovered
                    : kPanel,
          kind == ButtonKind::SecondaryDestructive ? kDestructive : kDarkText, hovered ? kAccent : kControlBorder};
}

// The soft shadow under a card: Dear ImGui has no blur, so a few widening layers fade it out.
void draw_shadow(Frame& ui, const ImRect& box, float radius) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  constexpr int kLayers = 5;
  const float blur = ui.pt(12);
  for (int layer = kLayers; layer >= 1; --layer) {
    const float spread = blur * static_cast<float>(layer) / kLayers * 0.5f;
    const auto alpha = static_cast<uint8_t>(20.f / kLayers * 1.4f);
    draw->AddRectFilled(box.Min + ImVec2(-spread, ui.pt(2) - spread * 0.4f),
                        box.Max + ImVec2(spread, ui.pt(2) + spread), col(kCardShadow.with_alpha(alpha)),
                        radius + spread);
  }
}

float region_width(float width_points, Frame& ui) {
  return width_points > 0 ? ui.pt(width_points) : ImGui::GetContentRegionAvail().x;
}

}  // namespace

void focus_ring(Frame& ui, float x, float y, float width, float height) {
  const float gap = ui.pt(2);
  const float stroke = ui.pt(2);
  // The stroke is centred on its path: the path lies a half stroke beyond the gap.
  const ImVec2 grow(gap + stroke / 2, gap + stroke / 2);
  ImGui::GetWindowDrawList()->AddRect(ImVec2(x, y) - grow, ImVec2(x + width, y + height) + grow, col(kAccent),
                                      ui.pt(kButtonRadius), 0, stroke);
}

bool button(Frame& ui, std::string_view label, ButtonKind kind, bool enabled) {
  const std::string_view shown = shown_part(label);
  ImFont* font = ui.font(text::kButton, shown);
  const ImVec2 text = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, shown.data(), shown.data() + shown.size());
  const ImVec2 size(std::ceil(text.x + ui.pt(32)), std::ceil(std::max(text.y + ui.pt(16), ui.pt(36))));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImRect box(at, at + size);
  const ImGuiID id = id_of(label);
  ImGui::ItemSize(size);
  ImGui::BeginDisabled(!enabled);
  if (!ImGui::ItemAdd(box, id)) {
    ImGui::EndDisabled();
    return false;
  }
  bool hovered = false;
  bool held = false;
  const bool pressed = ImGui::ButtonBehavior(box, id, &hovered, &held);
  ButtonColours colours = button_colours(kind, hovered && enabled, held && enabled);
  if (!enabled) colours.fill = colours.fill.with_alpha(110), colours.text = colours.text.with_alpha(140);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(box.Min, box.Max, col(colours.fill), ui.pt(kButtonRadius));
  draw->AddRect(box.Min, box.Max, col(colours.border), ui.pt(kButtonRadius), 0, ui.pt(1));
  draw_text(ui, font, ImFloor(box.Min + (size - text) * 0.5f), colours.text, shown);
  if (keyboard_focused(id)) focus_ring(ui, box.Min.x, box.Min.y, size.x, size.y);
  ImGui::EndDisabled();
  ui.add_accessible({std::string(shown), Role::Button, pixel_rect(box), has_focus(id)});
  return pressed && enabled;
}

bool tab(Frame& ui, std::string_view label, bool selected, float width_points, float height_points) {
  const std::string_view shown = shown_part(label);
  ImFont* font = ui.font(text::kStrong, shown);
  const ImVec2 text = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, shown.data(), shown.data() + shown.size());
  const float width = width_points > 0 ? ui.pt(width_points) : std::ceil(text.x + ui.pt(28));
  const ImVec2 size(width, std::max(ui.pt(height_points), std::ceil(text.y + ui.pt(12))));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImRect box(at, at + size);
  const ImGuiID id = id_of(label);
  ImGui::ItemSize(size);
  if (!ImGui::ItemAdd(box, id)) return false;
  bool hovered = false;
  bool held = false;
  const bool pressed = ImGui::ButtonBehavior(box, id, &hovered, &held);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (selected || hovered) {
    draw->AddRectFilled(box.Min, box.Max, col(selected ? palette::kSelectedFill : palette::kHoverFill),
                        ui.pt(kButtonRadius));
  }
  const Colour ink = selected ? palette::kAccent : palette::kDarkText;
  draw_text(ui, font, ImFloor(ImVec2(box.Min.x + ui.pt(14), box.Min.y + (size.y - text.y) * 0.5f)), ink, shown);
  if (keyboard_focused(id)) focus_ring(ui, box.Min.x, box.Min.y, size.x, size.y);
  Accessible entry{std::string(shown), Role::ListItem, pixel_rect(box), has_focus(id)};
  entry.checked = selected;
  ui.add_accessible(std::move(entry));
  return pressed;
}

void spaced_label(Frame& ui, std::string_view text, Colour colour, TextStyle style, float spacing_points) {
  ImFont* font = ui.font(style, text);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  float x = start.x;
  for (const char* at = text.data(); at < text.data() + text.size();) {
    unsigned int code = 0;
    const int length = ImTextCharFromUtf8(&code, at, text.data() + text.size());
    if (length <= 0) break;
    draw_text(ui, font, ImVec2(std::floor(x), start.y), colour, std::string_view(at, static_cast<size_t>(length)));
    x += font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, at, at + length).x + ui.pt(spacing_points);
    at += length;
  }
  ImGui::ItemSize(ImVec2(x - start.x, font->FontSize));
  ui.add_accessible({std::string(text), Role::Text, {start.x, start.y, x - start.x, font->FontSize}, false});
}

bool link(Frame& ui, std::string_view label, Colour colour) {
  const std::string_view shown = shown_part(label);
  ImFont* font = ui.font(text::kStrong, shown);
  const ImVec2 text = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, shown.data(), shown.data() + shown.size());
  // On the line's text baseline, as a label beside it stands.
  const ImVec2 at = ImGui::GetCursorScreenPos() + ImVec2(0, ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset);
  const ImRect box(at, at + text);
  const ImGuiID id = id_of(label);
  ImGui::ItemSize(text, 0);
  if (!ImGui::ItemAdd(box, id)) return false;
  bool hovered = false;
  bool held = false;
  const bool pressed = ImGui::ButtonBehavior(box, id, &hovered, &held);
  draw_text(ui, font, at, colour, shown);
  if (hovered) {
    const float under = box.Max.y - ui.pt(1);
    ImGui::GetWindowDrawList()->AddLine({box.Min.x, under}, {box.Max.x, under}, col(colour), ui.pt(1));
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  if (keyboard_focused(id)) focus_ring(ui, box.Min.x, box.Min.y, text.x, text.y);
  ui.add_accessible({std::string(shown), Role::Link, pixel_rect(box), has_focus(id)});
  return pressed;
}

bool text_box(Frame& ui, std::string_view label, std::string& text, std::string_view hint, float width_points,
              bool focus, TextStyle style) {
  ImFont* font = ui.font(style, text);
  (void)ui.font(style, hint);
  ImGui::PushFont(font);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {ui.pt(12), ui.pt(10)});
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, ui.pt(kButtonRadius));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, ui.pt(1));
  ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(col(kControlBorder)));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, ImGui::ColorConvertU32ToFloat4(col(kMutedText)));
  ImGui::SetNextItemWidth(region_width(width_points, ui));
  if (focus) ImGui::SetKeyboardFocusHere();
  const std::string id = "##" + std::string(label);
  const bool changed = ImGui::InputTextWithHint(id.c_str(), std::string(hint).c_str(), &text);
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  ImGui::PopFont();

  const ImRect box(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  const bool focused = ImGui::IsItemActive() || keyboard_focused(ImGui::GetItemID());
  if (ImGui::IsItemHovered() && !focused) {
    ImGui::GetWindowDrawList()->AddRect(box.Min, box.Max, col(kAccent.with_alpha(150)), ui.pt(kButtonRadius), 0,
                                        ui.pt(1));
  }
  if (focused) focus_ring(ui, box.Min.x, box.Min.y, box.GetWidth(), box.GetHeight());
  Accessible entry{std::string(shown_part(label)), Role::TextBox, pixel_rect(box), focused};
  entry.value = text;
  ui.add_accessible(std::move(entry));
  return changed;
}

bool check_box(Frame& ui, std::string_view label, bool& checked) {
  const std::string_view shown = shown_part(label);
  ImFont* font = ui.font(text::kBody, shown);
  const ImVec2 text = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, shown.data(), shown.data() + shown.size());
  const float side = ui.pt(18);
  const float gap = ui.pt(10);
  const ImVec2 size(side + gap + text.x, std::max(side, text.y));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImRect whole(at, at + size);
  const ImGuiID id = id_of(label);
  ImGui::ItemSize(size);
  if (!ImGui::ItemAdd(whole, id)) return false;
  bool hovered = false;
  bool held = false;
  const bool pressed = ImGui::ButtonBehavior(whole, id, &hovered, &held);
  if (pressed) checked = !checked;

  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImRect box(ImVec2(at.x, at.y + (size.y - side) / 2), ImVec2(at.x + side, at.y + (size.y + side) / 2));
  const float radius = ui.pt(5);
  if (checked) {
    draw->AddRectFilled(box.Min, box.Max, col(hovered ? kAccentHovered : kAccent), radius);
    ImGui::RenderCheckMark(draw, box.Min + ImVec2(ui.pt(4), ui.pt(4)), col(kPanel), side - ui.pt(8));
  } else {
    draw->AddRectFilled(box.Min, box.Max, col(held ? kSecondaryPressed : kPanel), radius);
    draw->AddRect(box.Min, box.Max, col(hovered ? kAccent : kMutedText.with_alpha(140)), radius, 0, ui.pt(1.5f));
  }
  draw_text(ui, font, ImFloor(ImVec2(box.Max.x + gap, at.y + (size.y - text.y) / 2)), kDarkText, shown);
  if (keyboard_focused(id)) focus_ring(ui, box.Min.x, box.Min.y, side, side);
  Accessible entry{std::string(shown), Role::CheckBox, pixel_rect(whole), has_focus(id)};
  entry.checked = checked;
  ui.add_accessible(std::move(entry));
  return pressed;
}

void chip(Frame& ui, std::string_view text, ChipTone tone) {
  struct Tone {
    Colour fill, ink;
  };
  const Tone colours = [&]() -> Tone {
    switch (tone) {
      case ChipTone::Accent:
        return {kSelectedFill, kAccent};
      case ChipTone::Success:
        return {kSuccessFill, kSuccessText};
      case ChipTone::Warning:
        return {kWarningFill, kWarningText};
      case ChipTone::Danger:
        return {{253, 236, 234}, kDestructive};
      case ChipTone::Neutral:
        break;
    }
    return {{232, 235, 240}, kMutedText};
  }();
  ImFont* font = ui.font({12, Weight::SemiBold}, text);
  const ImVec2 size_text = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, text.data(), text.data() + text.size());
  const float dot = ui.pt(6);
  const ImVec2 size(std::ceil(ui.pt(10) + dot + ui.pt(6) + size_text.x + ui.pt(10)), std::ceil(size_text.y + ui.pt(6)));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImRect box(at, at + size);
  ImGui::ItemSize(size);
  if (!ImGui::ItemAdd(box, 0)) return;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(box.Min, box.Max, col(colours.fill), size.y / 2);
  draw->AddCircleFilled(ImVec2(at.x + ui.pt(10) + dot / 2, at.y + size.y / 2), dot / 2, col(colours.ink));
  draw_text(ui, font, ImFloor(ImVec2(at.x + ui.pt(10) + dot + ui.pt(6), at.y + (size.y - size_text.y) / 2)),
            colours.ink, text);
  ui.add_accessible({std::string(text), Role::Status, pixel_rect(box)});
}

void heading(Frame& ui, std::string_view text, TextStyle style) {
  ImGui::PushFont(ui.font(style, text));
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(col(kDarkText)));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
  ui.add_accessible({std::string(text), Role::Heading, pixel_rect({ImGui::GetItemRectMin(), ImGui::GetItemRectMax()})});
}

void label(Frame& ui, std::string_view text, Colour colour, TextStyle style) {
  ImGui::PushFont(ui.font(style, text));
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(col(colour)));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
  ui.add_accessible({std::string(text), Role::Text, pixel_rect({ImGui::GetItemRectMin(), ImGui::GetItemRectMax()})});
}

void paragraph(Frame& ui, std::string_view text, Colour colour, TextStyle style) {
  ImFont* font = ui.font(style, text);
  const float width = ImGui::GetContentRegionAvail().x;
  const std::string lines = break_at_spaces(text, width, [font](std::string_view part) {
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, part.data(), part.data() + part.size()).x;
  });
  ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(col(colour)));
  ImGui::PushTextWrapPos(0);  // for a word wider than the region
  ImGui::TextUnformatted(lines.data(), lines.data() + lines.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::PopFont();
  ui.add_accessible({std::string(text), Role::Text, pixel_rect({ImGui::GetItemRectMin(), ImGui::GetItemRectMax()})});
}

void notice(Frame& ui, std::string_view text, bool warn) {
  const Colour fill = warn ? kWarningFill : kSuccessFill;
  const Colour ink = warn ? kWarningText : kSuccessText;
  ImFont* font = ui.font(text::kBody, text);
  const ImVec2 margin(ui.pt(12), ui.pt(8));
  const float wrap = std::max(ImGui::GetContentRegionAvail().x - 2 * margin.x, ui.pt(40));
  const ImVec2 size_text = font->CalcTextSizeA(font->FontSize, FLT_MAX, wrap, text.data(), text.data() + text.size());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImRect box(at, at + ImVec2(std::min(size_text.x + 2 * margin.x, ImGui::GetContentRegionAvail().x),
                                   size_text.y + 2 * margin.y));
  ImGui::ItemSize(box.GetSize());
  if (!ImGui::ItemAdd(box, 0)) return;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(box.Min, box.Max, col(fill), ui.pt(7));
  draw->AddText(font, font->FontSize, at + margin, col(ink), text.data(), text.data() + text.size(), wrap);
  ui.add_accessible({std::string(text), Role::Status, pixel_rect(box)});
}

Narrow::Narrow(Frame& ui, float width_points) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  saved_work_ = window->WorkRect.Max.x;
  saved_content_ = window->ContentRegionRect.Max.x;
  const float right = std::min(saved_work_, ImGui::GetCursorScreenPos().x + ui.pt(width_points));
  window->WorkRect.Max.x = window->ContentRegionRect.Max.x = right;
  ImGui::BeginGroup();
}

Narrow::~Narrow() {
  ImGui::EndGroup();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->WorkRect.Max.x = saved_work_;
  window->ContentRegionRect.Max.x = saved_content_;
}

Card::Card(Frame& ui, std::string_view id, float width_points) : ui_(ui), id_(id_of(id)) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  x_ = at.x;
  y_ = at.y;
  width_ = region_width(width_points, ui);
  // The height is the one measured the frame before: the card is painted before what it holds.
  const float height = ImGui::GetStateStorage()->GetFloat(id_, ui.pt(32));
  const ImRect box(at, at + ImVec2(width_, height));
  const float radius = ui.pt(kCardRadius);
  draw_shadow(ui, box, radius);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(box.Min, box.Max, col(kPanel), radius);
  draw->AddRect(box.Min, box.Max, col(kCardBorder), radius, 0, ui.pt(1));
  ImGui::SetCursorScreenPos(at + ImVec2(ui.pt(22), ui.pt(16)));
  // What is inside measures and wraps to the card's inner width.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  saved_work_ = window->WorkRect.Max.x;
  saved_content_ = window->ContentRegionRect.Max.x;
  window->WorkRect.Max.x = window->ContentRegionRect.Max.x = x_ + width_ - ui.pt(22);
  ImGui::BeginGroup();
}

Card::~Card() {
  ImGui::EndGroup();
  const float height = ImGui::GetItemRectMax().y - y_ + ui_.pt(16);
  ImGuiStorage* storage = ImGui::GetStateStorage();
  if (std::abs(storage->GetFloat(id_, ui_.pt(32)) - height) > 0.5f) ui_.redraw_soon();
  storage->SetFloat(id_, height);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->WorkRect.Max.x = saved_work_;
  window->ContentRegionRect.Max.x = saved_content_;
  ImGui::SetCursorScreenPos({x_, y_});
  ImGui::Dummy({width_, height});
}

Row::Row(Frame& ui, std::string_view label, float width_points) : ui_(ui), label_(label), id_(id_of(label)) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  x_ = at.x;
  y_ = at.y;
  width_ = region_width(width_points, ui);
  const float height = ImGui::GetStateStorage()->GetFloat(id_ + 1, ui.pt(32));
  const ImRect box(at, at + ImVec2(width_, height));
  // Added before what it holds, so that its buttons still take the pointer.
  ImGui::SetNextItemAllowOverlap();
  if (ImGui::ItemAdd(box, id_)) {
    bool hovered = false;
    bool held = false;
    activated_ = ImGui::ButtonBehavior(box, id_, &hovered, &held, ImGuiButtonFlags_PressedOnDoubleClick);
  }
  ImGui::SetCursorScreenPos(at);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  saved_work_ = window->WorkRect.Max.x;
  saved_content_ = window->ContentRegionRect.Max.x;
  window->WorkRect.Max.x = window->ContentRegionRect.Max.x = x_ + width_;
  ImGui::BeginGroup();
}

Row::~Row() {
  ImGui::EndGroup();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->WorkRect.Max.x = saved_work_;
  window->ContentRegionRect.Max.x = saved_content_;
  const float height = ImGui::GetItemRectMax().y - y_;
  ImGuiStorage* storage = ImGui::GetStateStorage();
  if (std::abs(storage->GetFloat(id_ + 1, ui_.pt(32)) - height) > 0.5f) ui_.redraw_soon();
  storage->SetFloat(id_ + 1, height);
  const ImRect box({x_, y_}, {x_ + width_, y_ + height});
  const bool focused = keyboard_focused(id_) || ImGui::GetFocusID() == id_;
  const bool hovered = ImGui::IsMouseHoveringRect(box.Min, box.Max) && ImGui::IsWindowHovered();
  if (focused || hovered) {
    const float grow = ui_.pt(1);
    ImGui::GetWindowDrawList()->AddRect(box.Min - ImVec2(grow, grow), box.Max + ImVec2(grow, grow), col(kAccent),
                                        ui_.pt(13), 0, focused ? ui_.pt(2) : ui_.pt(1));
  }
  ui_.add_accessible({std::string(shown_part(label_)), Role::ListItem, pixel_rect(box), focused});
}

Dialog::Dialog(Frame& ui, std::string_view title, bool& open, float width_points) : ui_(ui), open_(open) {
  const std::string id(title);
  if (open_ && !ImGui::IsPopupOpen(id.c_str())) ImGui::OpenPopup(id.c_str());
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, {0.5f, 0.5f});
  ImGui::SetNextWindowSize({std::min(ui.pt(width_points), viewport->Size.x - ui.pt(32)), 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {ui.pt(24), ui.pt(20)});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, ui.pt(kCardRadius));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, ui.pt(1));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::ColorConvertU32ToFloat4(col(kPanel)));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_AlwaysAutoResize;
  shown_ = open_ && ImGui::BeginPopupModal(id.c_str(), nullptr, kFlags);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  if (!shown_) return;
  // A dialog sizes itself to what it holds in its first frame and shows from the next one, which must come even
  // when nothing else asks for it: a ticket handed over by another launch opens one with no input at all.
  if (ImGui::IsWindowAppearing()) ui.redraw_soon();
  ui.add_accessible({std::string(title), Role::Dialog,
                     pixel_rect({ImGui::GetWindowPos(), ImGui::GetWindowPos() + ImGui::GetWindowSize()})});
  heading(ui, title, text::kCardHeading);
  ImGui::Dummy({0, ui.pt(4)});
  if (ImGui::IsKeyPressed(ImGuiKey_Escape)) close();
}

void Dialog::close() {
  open_ = false;
  if (shown_) ImGui::CloseCurrentPopup();
}

Dialog::~Dialog() {
  if (shown_) ImGui::EndPopup();
}

}  // namespace tavrel::ui

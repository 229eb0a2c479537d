#include "viewer/menus/flyout_bar_win.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "common/ui/palette.hpp"
#include "common/ui/style.hpp"
#include "redirect/usb/usb_menu_line.hpp"
#include "viewer/menus/flyout_win.hpp"

namespace tavrel::menus {
namespace {

constexpr float kHoverWidthEm = 26;  // tooltips wrap at about this many letters' heights
constexpr float kSliderWidthPoints = 120;

// Texts go to the toolkit as they are: none of them is a format.
void text(std::string_view line) { ImGui::TextUnformatted(line.data(), line.data() + line.size()); }

// A menu entry that shows its text exactly: the toolkit reads "##" in a label as the start of an identifier and
// hides what follows, and a USB device names itself. The entry is an empty selectable as wide as the text or the
// menu, identified by `id`, and the text is drawn where the toolkit would have put the label.
bool plain_menu_item(std::string_view line, std::string_view id, bool enabled) {
  ImGui::PushID(id.data(), id.data() + id.size());
  ImGui::BeginDisabled(!enabled);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width =
      std::max(ImGui::CalcTextSize(line.data(), line.data() + line.size(), false).x, ImGui::GetContentRegionAvail().x);
  const bool chosen = ImGui::Selectable("##entry", false, ImGuiSelectableFlags_None, ImVec2(width, 0));
  ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), line.data(), line.data() + line.size());
  ImGui::EndDisabled();
  ImGui::PopID();
  return chosen;
}

void hover(std::string_view line) {
  if (line.empty() || !ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * kHoverWidthEm);
  text(line);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

class BarFrame {
 public:
  explicit BarFrame(const FlyoutBarInput& input) : input_(input) {}

  std::optional<Action> draw();

 private:
  void menu(Menu which);
  void slot(Verb verb);
  void choice_row(const ActionRow& action);
  void audio_qualities(const ActionRow& action);
  void right_section();
  void usb_menu();
  void choose(Verb verb, uint32_t value = 0) { chosen_ = Action{.verb = verb, .value = value, .front = Front::Flyout}; }

  const FlyoutBarInput& input_;
  std::optional<Action> chosen_;  // a later item replaces an earlier one
};

std::optional<Action> BarFrame::draw() {
  if (!ImGui::BeginMainMenuBar()) return std::nullopt;
  for (const Menu which : kMenus) {
    const std::string title(flyout_title(which));
    if (ImGui::BeginMenu(title.c_str())) {
      menu(which);
      ImGui::EndMenu();
    }
  }
  right_section();
  ImGui::EndMainMenuBar();
  return chosen_;
}

void BarFrame::menu(Menu which) {
  for (const Slot& each : flyout_layout()) {
    if (each.menu != which) continue;
    if (each.usb_devices) {
      if (ImGui::BeginMenu("USB")) {
        usb_menu();
        ImGui::EndMenu();
      }
    } else if (each.verb) {
      slot(*each.verb);
    } else {
      ImGui::Separator();
    }
  }
}

void BarFrame::usb_menu() {
  const auto* devices = input_.facts.usb;
  // The box is there before the first look for devices has finished too.
  bool share = input_.prefs.get(prefs::Switch::ShareUsb) != prefs::TriState::Off;
  if (ImGui::Checkbox(std::string(row(Verb::ShareUsb).flyout_label).c_str(), &share)) {
    choose(Verb::ShareUsb, share ? 1 : 0);
  }
  ImGui::Separator();
  const bool looked = devices && devices->version != 0;
  if (!looked || devices->entries.empty()) {
    ImGui::BeginDisabled();
    ImGui::MenuItem(looked ? "No USB devices" : "Looking for USB devices...");
    ImGui::EndDisabled();
  }
  if (!devices) return;
  for (const auto& entry : devices->entries) {
    const auto line = usb::usb_menu_line(entry);
    if (plain_menu_item(line.text, entry.key, line.enabled)) {
      chosen_ = Action{.verb = Verb::ChooseUsbDevice, .front = Front::Flyout, .device = entry.key};
    }
  }
}

void BarFrame::slot(Verb verb) {
  const ActionRow& action = row(verb);
  const std::string label(action.flyout_label);
  switch (action.kind) {
    case Kind::Entry:
      if (ImGui::MenuItem(label.c_str())) choose(verb);
      break;
    case Kind::Check: {
      const bool tick = ticked(verb, input_.prefs, input_.facts.window);
      if (ImGui::MenuItem(label.c_str(), nullptr, tick)) choose(verb, tick ? 0 : 1);
      break;
    }
    case Kind::Choice:
      if (verb == Verb::AudioQuality) {
        audio_qualities(action);
      } else {
        choice_row(action);
      }
      return;
  }
  hover(action.hover);
}

// A label and a button per value, as one segmented control: the value in force shows filled with the accent, and
// choosing it again asks for nothing. A choice closes the menu, as choosing an entry does.
void BarFrame::choice_row(const ActionRow& action) {
  const uint32_t in_force = chosen(action.verb, input_.prefs);
  ImGui::BeginGroup();
  ImGui::AlignTextToFramePadding();
  text(action.flyout_label);
  for (const uint32_t value : choice_values(action.verb)) {
    ImGui::SameLine(0, value == choice_values(action.verb).front() ? -1.0f : 2 * input_.scale);
    const std::string label = flyout_choice_label(action.verb, value) + "##" + std::string(action.flyout_label);
    const bool selected = value == in_force;
    using namespace ui::palette;
    ImGui::PushStyleColor(ImGuiCol_Button, ui::to_vec4(selected ? kAccent : kWindow));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::to_vec4(selected ? kAccentHovered : kHoverFill));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui::to_vec4(selected ? kAccentPressed : kSecondaryPressed));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::to_vec4(selected ? kPanel : kDarkText));
    const bool clicked = ImGui::Button(label.c_str(), ImVec2(ImGui::GetFrameHeight() * 1.4f, 0));
    ImGui::PopStyleColor(4);
    if (clicked && !selected) {
      choose(action.verb, value);
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::EndGroup();
  hover(action.hover);
}

void BarFrame::audio_qualities(const ActionRow& action) {
  const uint32_t in_force = chosen(action.verb, input_.prefs);
  ImGui::TextDisabled("%s", std::string(action.flyout_label).c_str());
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3 * input_.scale, 3 * input_.scale));
  for (const uint32_t value : choice_values(action.verb)) {
    const std::string label = flyout_choice_label(action.verb, value);
    const bool selected = value == in_force;
    if (ImGui::RadioButton(label.c_str(), selected) && !selected) choose(action.verb, value);
  }
  ImGui::PopStyleVar();
}

// From the right edge: the way out of fullscreen, and the session's volume while it plays sound.
void BarFrame::right_section() {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ActionRow& leave = row(Verb::LeaveFullScreen);
  const std::string leave_label(leave.flyout_label);
  const float spacing = style.ItemSpacing.x;
  const float button = ImGui::CalcTextSize(leave_label.c_str()).x + style.FramePadding.x * 2;
  float width = button;
  const sound::VolumeHandle& volume = input_.facts.volume;
  const float slider = kSliderWidthPoints * input_.scale;
  if (volume) {
    const float mute = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize("Mute").x;
    width += ImGui::CalcTextSize("Volume").x + slider + mute + 4 * spacing + style.ItemSpacing.x;
  }
  ImGui::SetCursorPosX(ImGui::GetWindowWidth() - width - style.WindowPadding.x - spacing);
  if (volume) {
    const bool muted_at_start = input_.state.mute_ticked();
    text("Volume");
    auto percent = static_cast<int>(FlyoutState::shown_volume(*volume));
    ImGui::BeginDisabled(muted_at_start);
    ImGui::SetNextItemWidth(slider);
    if (ImGui::SliderInt("##volume", &percent, 0, static_cast<int>(kMaxVolume), "%d%%")) {
      FlyoutState::choose_volume(static_cast<uint32_t>(std::max(percent, 0)), *volume);
    }
    ImGui::EndDisabled();
    bool mute = muted_at_start;
    if (ImGui::Checkbox("Mute", &mute)) input_.state.set_mute(mute, *volume);
    ImGui::Separator();
  }
  ImGui::PushStyleColor(ImGuiCol_Button, ui::to_vec4(ui::palette::kAccent));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::to_vec4(ui::palette::kAccentHovered));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui::to_vec4(ui::palette::kAccentPressed));
  ImGui::PushStyleColor(ImGuiCol_Text, ui::to_vec4(ui::palette::kPanel));
  if (ImGui::Button(leave_label.c_str())) choose(Verb::LeaveFullScreen);
  ImGui::PopStyleColor(4);
  hover(leave.hover);
}

}  // namespace

std::optional<Action> draw_flyout_bar(const FlyoutBarInput& input) {
  ImGui::PushFont(input.fonts.get(ui::text::kBody));
  BarFrame frame(input);
  auto chosen = frame.draw();
  ImGui::PopFont();
  return chosen;
}

void apply_flyout_style(ImGuiStyle& style, float scale) {
  ui::apply_style(style, scale);
  style.FramePadding = ImVec2(10 * scale, 6 * scale);
  style.ItemSpacing = ImVec2(10 * scale, 6 * scale);
  style.WindowPadding = ImVec2(8 * scale, 8 * scale);
  style.FrameBorderSize = 1;
  style.FrameRounding = 6 * scale;
  style.PopupRounding = 8 * scale;
  style.PopupBorderSize = 1;
  ImVec4* colours = style.Colors;
  using namespace ui::palette;
  colours[ImGuiCol_MenuBarBg] = ui::to_vec4(kPanel.with_alpha(245));
  colours[ImGuiCol_PopupBg] = ui::to_vec4(kPanel);
  colours[ImGuiCol_CheckMark] = ui::to_vec4(kAccent);
  colours[ImGuiCol_FrameBg] = ui::to_vec4(kPanel);
  colours[ImGuiCol_FrameBgHovered] = ui::to_vec4(kHoverFill);
  colours[ImGuiCol_FrameBgActive] = ui::to_vec4(kSelectedFill);
  colours[ImGuiCol_SliderGrab] = ui::to_vec4(kAccent);
  colours[ImGuiCol_SliderGrabActive] = ui::to_vec4(kAccentPressed);
  colours[ImGuiCol_Header] = ui::to_vec4(kSelectedFill);
  colours[ImGuiCol_HeaderHovered] = ui::to_vec4(kSelectedFill);
  colours[ImGuiCol_HeaderActive] = ui::to_vec4(kAccent.with_alpha(60));
  colours[ImGuiCol_Border] = ui::to_vec4(kCardBorder);
}

}  // namespace tavrel::menus

#include "common/ui/style.hpp"

#include <imgui.h>

namespace tavrel::ui {

ImVec4 to_vec4(Colour colour) { return {colour.r / 255.f, colour.g / 255.f, colour.b / 255.f, colour.a / 255.f}; }

void apply_style(ImGuiStyle& style, float scale) {
  style = ImGuiStyle();
  style.WindowPadding = {0, 0};
  style.WindowBorderSize = 0;
  style.WindowRounding = 12;
  style.PopupRounding = 10;
  style.PopupBorderSize = 1;
  style.ChildRounding = 12;
  style.FrameRounding = 9;
  style.FramePadding = {12, 8};
  style.FrameBorderSize = 1;
  style.ItemSpacing = {8, 8};
  style.ItemInnerSpacing = {8, 6};
  style.ScrollbarSize = 12;
  style.ScrollbarRounding = 6;
  style.GrabRounding = 6;
  style.SeparatorTextBorderSize = 1;
  style.ScaleAllSizes(scale);

  ImVec4* colours = style.Colors;
  const auto set = [&](ImGuiCol slot, Colour colour) { colours[slot] = to_vec4(colour); };
  using namespace palette;
  set(ImGuiCol_Text, kDarkText);
  set(ImGuiCol_TextDisabled, kMutedText);
  set(ImGuiCol_WindowBg, kWindow);
  set(ImGuiCol_ChildBg, kPanel.with_alpha(0));
  set(ImGuiCol_PopupBg, kPanel);
  set(ImGuiCol_Border, kCardBorder);
  set(ImGuiCol_BorderShadow, kPanel.with_alpha(0));
  set(ImGuiCol_FrameBg, kPanel);
  set(ImGuiCol_FrameBgHovered, kSecondaryHovered);
  set(ImGuiCol_FrameBgActive, kPanel);
  set(ImGuiCol_ScrollbarBg, kWindow.with_alpha(0));
  set(ImGuiCol_ScrollbarGrab, kMutedText.with_alpha(90));
  set(ImGuiCol_ScrollbarGrabHovered, kMutedText.with_alpha(140));
  set(ImGuiCol_ScrollbarGrabActive, kMutedText.with_alpha(180));
  set(ImGuiCol_CheckMark, kPanel);
  set(ImGuiCol_Button, kPanel);
  set(ImGuiCol_ButtonHovered, kSecondaryHovered);
  set(ImGuiCol_ButtonActive, kSecondaryPressed);
  set(ImGuiCol_Header, kSelectedFill);
  set(ImGuiCol_HeaderHovered, kHoverFill);
  set(ImGuiCol_HeaderActive, kSelectedFill);
  set(ImGuiCol_Separator, kCardBorder);
  set(ImGuiCol_TextSelectedBg, kAccent.with_alpha(60));
  set(ImGuiCol_ModalWindowDimBg, kDarkText.with_alpha(90));
  // The focus ring is drawn by the widgets themselves.
  set(ImGuiCol_NavHighlight, kAccent.with_alpha(0));
}

}  // namespace tavrel::ui

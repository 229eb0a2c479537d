// The pieces above the desktop list, drawn with the window's widgets.
#include "desktop/views/list_heading.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

#include "common/ui/widgets.hpp"
#include "desktop/views/layout.hpp"

namespace tavrel::views {

void all_orgs_heading(ui::Frame& ui, size_t signed_in, size_t to_sign_in_again) {
  ui::heading(ui, "All organizations");
  ui::label(ui, all_orgs_counts(signed_in, to_sign_in_again), ui::palette::kMutedText);
}

void org_heading(ui::Frame& ui, const TileDrawer& tile, const std::function<void()>& details) {
  tile(ui, 44);
  ImGui::SameLine(0, ui.pt(14));
  ImGui::BeginGroup();
  details();
  ImGui::EndGroup();
}

void org_heading_buttons(ui::Frame& ui, bool has_session, bool busy, bool also_busy, HeadingFlags& flags) {
  bool first = true;
  for (HeadingButton button : heading_buttons(has_session, busy, also_busy)) {
    if (!first) ImGui::SameLine(0, ui.pt(8));
    first = false;
    switch (button) {
      case HeadingButton::Remove:
        flags.remove |= ui::button(ui, "Remove");
        break;
      case HeadingButton::LogOut:
        flags.log_out |= ui::button(ui, "Log out");
        break;
      case HeadingButton::Refresh:
        flags.refresh |= ui::button(ui, "Refresh");
        break;
    }
  }
}

bool untrusted_notice(ui::Frame& ui, std::string_view message, bool page_can_help) {
  if (!page_can_help) {
    ui::paragraph(ui, message, ui::palette::kDarkText);
    return false;
  }
  ui::paragraph(ui, message, ui::palette::kWarningText);
  return ui::button(ui, "Open Deployments");
}

bool login_ended_notice(ui::Frame& ui, std::string_view name, const std::optional<std::string>& reason,
                        bool others_logged_in) {
  const bool wide = rows_are_wide(ui.available_width_points());
  // Wide, the texts wrap short of the button, which stands at the box's right end beside their middle.
  ImFont* font = ui.font(ui::text::kButton, "Log in again");
  const float button = std::ceil(font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, "Log in again").x + ui.pt(32));
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float right = top.x + ImGui::GetContentRegionAvail().x;
  // Texts shorter than the button stand beside its middle: their height is known from the frame before.
  const ImGuiID texts_id = ImGui::GetID("login-ended-texts");
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const float drop = wide ? std::max(0.0F, (ui.pt(36) - storage->GetFloat(texts_id, ui.pt(36))) / 2) : 0.0F;
  ImGui::BeginGroup();  // the whole notice, texts and button, is one item for the box around it to measure
  ImGui::SetCursorScreenPos({top.x, top.y + drop});
  ImGui::BeginGroup();
  {
    std::optional<ui::Narrow> column;
    if (wide) column.emplace(ui, (right - button - ui.pt(12) - top.x) / ui.scale());
    for (const std::string& text : login_ended_texts(name, reason, others_logged_in)) {
      ui::paragraph(ui, text, ui::palette::kWarningText);
    }
  }
  ImGui::EndGroup();
  const float height = ImGui::GetItemRectSize().y;
  if (std::abs(storage->GetFloat(texts_id, ui.pt(36)) - height) > 0.5F) ui.redraw_soon();
  storage->SetFloat(texts_id, height);
  if (wide) {
    ImGui::SameLine(0, 0);
    ImGui::SetCursorScreenPos({right - button, top.y + std::max(0.0F, (height - ui.pt(36)) / 2)});
  } else {
    ImGui::Dummy({0, ui.pt(6)});
  }
  const bool again = ui::button(ui, "Log in again", ui::ButtonKind::Primary);
  ImGui::EndGroup();
  return again;
}

bool compact_org_row(ui::Frame& ui, const TileDrawer& tile, std::string_view name, size_t listed, std::string_view id) {
  tile(ui, 24);
  ImGui::SameLine(0, ui.pt(10));
  ImGui::AlignTextToFramePadding();
  ui::label(ui, name, ui::palette::kDarkText, ui::text::kStrong);
  ImGui::SameLine(0, ui.pt(10));
  ui::label(ui, desktops_count(listed), ui::palette::kMutedText);
  ImGui::SameLine();
  const float width = ImGui::CalcTextSize("Open").x + ui.pt(8);
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - width));
  return ui::link(ui, std::string("Open##") + std::string(id));
}

void filter_box(ui::Frame& ui, std::string& filter, bool& focus_request) {
  const bool focus = std::exchange(focus_request, false);
  ui::text_box(ui, "Filter desktops", filter, kFilterHint, filter_box_width(ui.available_width_points()), focus);
}

}  // namespace tavrel::views

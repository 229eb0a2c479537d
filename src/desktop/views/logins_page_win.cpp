// The Logins section's rows and controls, drawn with the window's widgets.
#include "desktop/views/logins_page.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <format>

#include "common/ui/widgets.hpp"
#include "desktop/views/layout.hpp"

namespace tavrel::views {

void login_row(ui::Frame& ui, const TileDrawer& tile, const LoginRowLook& look, size_t position, size_t count,
               std::optional<LoginAction>& action) {
  // Narrow, the status and the buttons go under the name, beside the tile.
  const bool wide = rows_are_wide(ui.available_width_points());
  const float name_width = login_name_width(ui.available_width_points());
  const float start = ImGui::GetCursorScreenPos().x;
  tile(ui, 30);
  ImGui::SameLine(0, ui.pt(10));
  ImGui::BeginGroup();
  {
    ui::Narrow names(ui, wide ? name_width : ui.available_width_points());
    ui::label(ui, look.name, ui::palette::kDarkText, ui::text::kStrong);
    ui::label(ui, look.host, ui::palette::kMutedText, ui::text::kSmall);
  }
  if (wide) {
    ImGui::SameLine(0, 0);
    const ImVec2 after = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos({start + ui.pt(30 + 10 + 12 + name_width), after.y});
  }
  std::string status = look.status;
  if (!look.keep.empty()) status += "  \u00b7  " + look.keep;
  ImGui::BeginGroup();
  ui::label(ui, status, look.state == LoginState::LogInAgain ? ui::palette::kWarningText : ui::palette::kMutedText);
  ImGui::EndGroup();
  const std::string id = std::format("##login-{}", position);
  const bool out = look.state == LoginState::LoggedIn;
  const std::string_view main = out ? "Log out" : "Log in again";
  if (wide) {
    // The buttons stand at the row's right end, read from the right: the log-in or log-out, then down, then up.
    const auto width = [&](std::string_view text) {
      ImFont* font = ui.font(ui::text::kButton, text);
      return std::ceil(font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, text.data(), text.data() + text.size()).x +
                       ui.pt(32));
    };
    const float buttons = width("\u2191") + width("\u2193") + width(main) + 2 * ui.pt(6);
    ImGui::SameLine(0, ui.pt(12));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos({std::max(at.x, at.x + ImGui::GetContentRegionAvail().x - buttons), at.y});
  }
  if (ui::button(ui, "\u2191" + id + "-up", ui::ButtonKind::Secondary, position > 0)) {
    action = LoginAction{LoginAction::Kind::Up, position};
  }
  ImGui::SameLine(0, ui.pt(6));
  if (ui::button(ui, "\u2193" + id + "-down", ui::ButtonKind::Secondary, position + 1 < count)) {
    action = LoginAction{LoginAction::Kind::Down, position};
  }
  ImGui::SameLine(0, ui.pt(6));
  if (ui::button(ui, std::string(main) + id)) {
    action = LoginAction{out ? LoginAction::Kind::LogOut : LoginAction::Kind::SignInAgain, position};
  }
  ImGui::EndGroup();
}

bool log_out_all(ui::Frame& ui, bool& confirming) {
  if (!confirming) {
    if (ui::button(ui, "Log out of every login...", ui::ButtonKind::SecondaryDestructive)) confirming = true;
    return false;
  }
  ui::label(ui, "Log out of every login on this computer?");
  const bool confirmed = ui::button(ui, "Log out of all", ui::ButtonKind::SecondaryDestructive);
  ImGui::SameLine(0, ui.pt(12));
  if (ui::button(ui, "Cancel##log-out-all") || confirmed) confirming = false;
  return confirmed;
}

bool open_last_org_row(ui::Frame& ui, bool& flag, std::string_view title, std::string_view help) {
  // The title is the box's own text, so that a screen reader names the switch.
  const bool changed = ui::check_box(ui, title, flag);
  ImGui::Indent(ui.pt(28));
  ui::paragraph(ui, help);
  ImGui::Unindent(ui.pt(28));
  return changed;
}

}  // namespace tavrel::views

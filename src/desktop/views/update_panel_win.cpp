// The update banner and the About page's Updates, drawn with the window's widgets.
#include "desktop/views/update_panel.hpp"

#include <imgui.h>

#include <cmath>
#include <format>

#include "common/build_info/build_info.hpp"
#include "common/ui/widgets.hpp"

namespace tavrel::views {
namespace {

void progress_bar(ui::Frame& ui, const PanelLook& look) {
  float fraction = look.progress.value_or(0);
  if (!look.progress_known) {
    // A moving stripe: a download of unknown size still shows that it is alive.
    const double seconds = std::chrono::duration<double>(ui.now().time_since_epoch()).count();
    fraction = static_cast<float>(std::fmod(seconds * 0.5, 1.0));
    ui.redraw_at(ui.now() + std::chrono::milliseconds(50));
  }
  ImGui::PushStyleColor(ImGuiCol_PlotHistogram, ImGui::ColorConvertU32ToFloat4(ui::palette::kAccent.packed()));
  ImGui::ProgressBar(look.progress_known ? fraction : 0.f, {-1, ui.pt(8)}, "");
  if (!look.progress_known) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float width = (max.x - min.x) * 0.25f;
    const float x = min.x + (max.x - min.x + width) * fraction - width;
    ImGui::GetWindowDrawList()->AddRectFilled({std::max(min.x, x), min.y}, {std::min(max.x, x + width), max.y},
                                              ui::palette::kAccent.packed(), ui.pt(4));
  }
  ImGui::PopStyleColor();
  ImGui::Dummy({0, ui.pt(6)});
}

}  // namespace

std::optional<UpdateAction> update_panel(ui::Frame& ui, const update::UpdateCenter& center, bool about,
                                         bool sessions_running) {
  if (about && !center.has_updater()) {
    ui::paragraph(ui, "This copy of Tavrel does not check for updates.", ui::palette::kDarkText);
    return std::nullopt;
  }
  std::optional<update::UpdateState> state = about ? std::optional(center.state()) : center.offer();
  if (!state) return std::nullopt;
  const PanelLook look = panel_look(*state, about, center.not_installed(), sessions_running);
  std::optional<UpdateAction> choice;

  if (look.warn) {
    ui::notice(ui, look.status, true);
  } else {
    ui::paragraph(ui, look.status, ui::palette::kDarkText, ui::text::kStrong);
  }
  ImGui::Dummy({0, ui.pt(4)});
  if (look.progress) progress_bar(ui, look);
  if (look.restart) ui::paragraph(ui, *look.restart);
  bool first = true;
  for (const PanelButton& button : look.buttons) {
    if (!first) ImGui::SameLine(0, ui.pt(8));
    first = false;
    const auto kind = button.primary ? ui::ButtonKind::Primary : ui::ButtonKind::Secondary;
    if (ui::button(ui, button.label + (about ? "##about" : "##banner"), kind) && !choice) choice = button.action;
  }
  if (about) {
    ImGui::Dummy({0, ui.pt(8)});
    if (ui::button(ui, "Check for updates", ui::ButtonKind::Secondary, check_enabled(*state)) && !choice) {
      choice = UpdateAction{UpdateAction::CheckNow{}};
    }
    ui::paragraph(ui, std::format("This is Tavrel {}. It checks for a newer one once a day.",
                                  build_info::BuildInfo::current().version));
  }
  if (choice) ui.redraw_soon();
  return choice;
}

}  // namespace tavrel::views

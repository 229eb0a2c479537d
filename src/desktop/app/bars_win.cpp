#include "common/ui/widgets.hpp"
#include "desktop/app/frame_pieces_win.hpp"
#include "desktop/app/login_texts.hpp"
#include "desktop/app/paint_win.hpp"

namespace tavrel::app {

void top_bar(ui::Frame& ui, DesktopApp& app) {
  const float height = ImGui::GetContentRegionAvail().y;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  paint_mark({origin.x, origin.y + (height - ui.pt(28)) / 2}, ui.pt(28));
  const ImVec2 word = text_size(ui, "TAVREL", ui::text::kDisplay, 3);
  text_at(ui, {origin.x + ui.pt(38), origin.y + (height - word.y) / 2}, "TAVREL", ui::palette::kDarkText,
          ui::text::kDisplay, 3);
  ui.add_accessible({"Tavrel", ui::Role::Heading, {origin.x, origin.y, ui.pt(38) + word.x, height}});
  if (std::holds_alternative<Screen::SettingsPages>(app.screen.what)) return;
  const ImVec2 button = text_size(ui, "Settings", ui::text::kButton) + ImVec2(ui.pt(32), 0);
  ImGui::SetCursorScreenPos(
      {origin.x + ImGui::GetContentRegionAvail().x - button.x, origin.y + (height - ui.pt(36)) / 2});
  if (ui::button(ui, "Settings")) app.open_settings();
}

void hints_bar(ui::Frame& ui, const DesktopApp& app) {
  const float width = ui.available_width_points();
  const float height = ImGui::GetContentRegionAvail().y;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const std::string hint = screen_hint(app.screen, width);
  const float line = text_size(ui, hint, ui::text::kSmall).y;
  text_at(ui, {origin.x, origin.y + (height - line) / 2}, hint, ui::palette::kMutedText, ui::text::kSmall);
  ui.add_accessible({hint, ui::Role::Text, {origin.x, origin.y, text_size(ui, hint, ui::text::kSmall).x, height}});
  if (!std::holds_alternative<Screen::List>(app.screen.what)) return;
  const std::string count = signed_in_text(app.orgs.logins());
  const ImVec2 size = text_size(ui, count, ui::text::kSmall);
  const ImVec2 at{origin.x + ImGui::GetContentRegionAvail().x - size.x, origin.y + (height - size.y) / 2};
  text_at(ui, at, count, ui::palette::kMutedText, ui::text::kSmall);
  ui.add_accessible({count, ui::Role::Status, {at.x, at.y, size.x, size.y}});
}

}  // namespace tavrel::app

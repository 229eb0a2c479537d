#include <array>
#include <cmath>

#include "common/ui/widgets.hpp"
#include "desktop/account/login_keys.hpp"
#include "desktop/app/frame_pieces_win.hpp"
#include "desktop/app/login_texts.hpp"
#include "desktop/app/paint_win.hpp"

namespace tavrel::app {
namespace {

using namespace ui::palette;

constexpr std::array<ui::Colour, 6> kTileColours{ui::Colour{15, 122, 67}, {109, 40, 217}, {180, 83, 9},
                                                 {37, 99, 235},           {190, 24, 93},  {14, 116, 144}};

// Selected: the selected fill and, on folded tiles, the accent bar in the strip's margin; else the hover fill.
void entry_background(ui::Frame& ui, const Pressable& entry, bool selected, bool folded) {
  const float radius = ui.pt(folded ? 12 : 8);
  if (selected) {
    fill(entry.box, kSelectedFill, radius);
    if (folded) {
      // The bar stands in the strip's margin, which the panel's own clipping leaves out.
      const ImRect strip = ImGui::GetCurrentWindow()->Rect();
      ImGui::PushClipRect(strip.Min, strip.Max, false);
      const ImVec2 bar = entry.box.Min + ImVec2(-ui.pt(12), ui.pt(10));
      fill({bar, bar + ImVec2(ui.pt(4), ui.pt(28))}, kAccent, ui.pt(2));
      ImGui::PopClipRect();
    }
  } else if (entry.hovered) {
    fill(entry.box, kHoverFill, radius);
  }
  if (entry.keyboard_focused) {
    ui::focus_ring(ui, entry.box.Min.x, entry.box.Min.y, entry.box.GetWidth(), entry.box.GetHeight());
  }
}

void all_orgs_glyph(ui::Frame& ui, ImRect box) {
  outline(box, kControlBorder, ui.pt(8), ui.pt(1));
  const ImVec2 centre = box.GetCenter();
  for (const ImVec2 offset : {ImVec2(-4.5f, -4.5f), ImVec2(4.5f, -4.5f), ImVec2(-4.5f, 4.5f), ImVec2(4.5f, 4.5f)}) {
    const ImVec2 middle = centre + ImVec2(ui.pt(offset.x), ui.pt(offset.y));
    outline({middle - ImVec2(ui.pt(3), ui.pt(3)), middle + ImVec2(ui.pt(3), ui.pt(3))}, kMutedText, ui.pt(1),
            ui.pt(1.3f));
  }
}

void coloured_square(ui::Frame& ui, const DesktopApp& app, size_t position, ImRect box) {
  const float side = box.GetWidth() / ui.scale();
  const ui::Colour colour = kTileColours[app.orgs.colour_index(position, kTileColours.size())];
  fill(box, colour, ui.pt(std::clamp(std::round(side * 0.25f), 4.f, 12.f)));
  const auto& identity = app.orgs.logins()[position].login();
  const std::string initials = identity ? account::initials(identity->tenant) : "+";
  const ui::TextStyle style{std::max(side * 0.36f, 10.f), ui::Weight::SemiBold};
  const ImVec2 size = text_size(ui, initials, style);
  text_at(ui, box.GetCenter() - size * 0.5f, initials, kPanel, style);
}

void status_dot(ui::Frame& ui, ImVec2 centre, LoginState state) {
  if (!ImGui::IsRectVisible(centre - ImVec2(ui.pt(5), ui.pt(5)), centre + ImVec2(ui.pt(5), ui.pt(5)))) return;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddCircleFilled(centre, ui.pt(5), kPanel.packed());
  switch (state) {
    case LoginState::LoggedIn:
      return draw->AddCircleFilled(centre, ui.pt(3.5f), kSuccessText.packed());
    case LoginState::LoggingIn:
      return draw->AddCircleFilled(centre, ui.pt(3.5f), kAccent.packed());
    case LoginState::LogInAgain:
      return draw->AddCircle(centre, ui.pt(3), kAmber.packed(), 0, ui.pt(2));
  }
}

void all_orgs_entry(ui::Frame& ui, DesktopApp& app, bool folded) {
  const bool selected = !shown_selection(app.orgs);
  const float width = ImGui::GetContentRegionAvail().x;
  const Pressable entry = pressable("##all-orgs", folded ? ImVec2(ui.pt(48), ui.pt(48)) : ImVec2(width, ui.pt(44)));
  entry_background(ui, entry, selected, folded);
  if (folded) {
    all_orgs_glyph(ui, {entry.box.Min + ImVec2(ui.pt(4), ui.pt(4)), entry.box.Max - ImVec2(ui.pt(4), ui.pt(4))});
    if (entry.hovered) ImGui::SetTooltip("All organizations (Ctrl+0)");
  } else {
    const float middle = entry.box.GetCenter().y;
    const ImVec2 glyph{entry.box.Min.x + ui.pt(8), middle - ui.pt(16)};
    all_orgs_glyph(ui, {glyph, glyph + ImVec2(ui.pt(32), ui.pt(32))});
    const float left = glyph.x + ui.pt(42);
    const float room = std::max(entry.box.Max.x - ui.pt(8) - ui.pt(44) - left, ui.pt(40));
    text_at(ui, {left, middle - ui.pt(9)}, fitted(ui, "All organizations", {14, ui::Weight::Regular}, room), kDarkText,
            {14, ui::Weight::Regular});
    const std::string count = std::to_string(listed_desktops(app.orgs.logins()));
    const ImVec2 size = text_size(ui, count, {11, ui::Weight::Regular});
    text_at(ui, {entry.box.Max.x - ui.pt(8) - size.x, middle - size.y / 2}, count, kMutedText,
            {11, ui::Weight::Regular});
  }
  ui.add_accessible({folded ? "All organizations (Ctrl+0)" : "All organizations",
                     ui::Role::ListItem,
                     {entry.box.Min.x, entry.box.Min.y, entry.box.GetWidth(), entry.box.GetHeight()},
                     entry.focused,
                     selected});
  if (entry.clicked) app.select(std::nullopt);
}

void open_login_texts(ui::Frame& ui, const DesktopApp& app, size_t position, const Pressable& entry, LoginState state) {
  const float middle = entry.box.GetCenter().y;
  const float left = entry.box.Min.x + ui.pt(50);
  const auto shortcut = login_shortcut(position);
  const float room = std::max(entry.box.Max.x - ui.pt(8) - (shortcut ? ui.pt(44) : 0) - left, ui.pt(40));
  const ui::TextStyle name_style{14, ui::Weight::SemiBold};
  const ui::TextStyle status_style{12, ui::Weight::Regular};
  text_at(ui, {left, middle - ui.pt(17)}, fitted(ui, login_name(app.orgs, position), name_style, room), kDarkText,
          name_style);
  text_at(ui, {left, middle + ui.pt(2)}, fitted(ui, login_status_line(app.orgs.logins(), position), status_style, room),
          state == LoginState::LogInAgain ? kWarningText : kMutedText, status_style);
  if (shortcut) {
    const ImVec2 size = text_size(ui, *shortcut, {11, ui::Weight::Regular});
    text_at(ui, {entry.box.Max.x - ui.pt(8) - size.x, middle + ui.pt(8) - size.y / 2}, *shortcut, kMutedText,
            {11, ui::Weight::Regular});
  }
}

void login_entry(ui::Frame& ui, DesktopApp& app, size_t position, bool folded) {
  const bool selected = shown_selection(app.orgs) == position;
  const LoginState state = login_state(app.orgs.logins()[position]);
  const float width = ImGui::GetContentRegionAvail().x;
  const std::string id = "##login-" + std::to_string(position);
  const Pressable entry = pressable(id, folded ? ImVec2(ui.pt(48), ui.pt(48)) : ImVec2(width, ui.pt(52)));
  entry_background(ui, entry, selected, folded);
  const std::string label = sidebar_label(app.orgs, position, folded);
  ImVec2 dot;
  if (folded) {
    coloured_square(ui, app, position,
                    {entry.box.Min + ImVec2(ui.pt(8), ui.pt(8)), entry.box.Max - ImVec2(ui.pt(8), ui.pt(8))});
    dot = entry.box.Max - ImVec2(ui.pt(4 + 6), ui.pt(4 + 6));
    if (entry.hovered) ImGui::SetTooltip("%s", label.c_str());
  } else {
    const ImVec2 square{entry.box.Min.x + ui.pt(8), entry.box.GetCenter().y - ui.pt(16)};
    coloured_square(ui, app, position, {square, square + ImVec2(ui.pt(32), ui.pt(32))});
    open_login_texts(ui, app, position, entry, state);
    dot = {entry.box.Max.x - ui.pt(14), entry.box.GetCenter().y - ui.pt(8)};
  }
  status_dot(ui, dot, state);
  ui.add_accessible({label,
                     ui::Role::ListItem,
                     {entry.box.Min.x, entry.box.Min.y, entry.box.GetWidth(), entry.box.GetHeight()},
                     entry.focused,
                     selected});
  if (entry.clicked) app.select(position);
}

// The folded strip's tiles of its own: open the sidebar, add a login.
Pressable sidebar_tile(ui::Frame& ui, std::string_view id, bool selected, std::string_view hover) {
  const Pressable tile = pressable(id, {ui.pt(48), ui.pt(48)});
  entry_background(ui, tile, selected, true);
  if (tile.hovered) ImGui::SetTooltip("%.*s", static_cast<int>(hover.size()), hover.data());
  ui.add_accessible({std::string(hover),
                     ui::Role::Button,
                     {tile.box.Min.x, tile.box.Min.y, tile.box.GetWidth(), tile.box.GetHeight()},
                     tile.focused});
  return tile;
}

bool sidebar_open_tile(ui::Frame& ui, bool selected, std::string_view hover) {
  const Pressable tile = sidebar_tile(ui, "##open-sidebar", selected, hover);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 centre = tile.box.GetCenter();
  for (const float dx : {-3.5f, 3.5f}) {
    const ImVec2 middle = centre + ImVec2(ui.pt(dx), 0);
    const ImVec2 chevron[] = {middle + ImVec2(-ui.pt(3), -ui.pt(5)), middle + ImVec2(ui.pt(3), 0),
                              middle + ImVec2(-ui.pt(3), ui.pt(5))};
    draw->AddPolyline(chevron, 3, kMutedText.packed(), 0, ui.pt(1.6f));
  }
  return tile.clicked;
}

bool sidebar_add_tile(ui::Frame& ui, bool selected, std::string_view hover) {
  const Pressable tile = sidebar_tile(ui, "##add-login-tile", selected, hover);
  outline({tile.box.Min + ImVec2(ui.pt(8), ui.pt(8)), tile.box.Max - ImVec2(ui.pt(8), ui.pt(8))}, kControlBorder,
          ui.pt(10), ui.pt(1));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 centre = tile.box.GetCenter();
  draw->AddLine(centre - ImVec2(ui.pt(7), 0), centre + ImVec2(ui.pt(7), 0), kAccent.packed(), ui.pt(1.8f));
  draw->AddLine(centre - ImVec2(0, ui.pt(7)), centre + ImVec2(0, ui.pt(7)), kAccent.packed(), ui.pt(1.8f));
  return tile.clicked;
}

void sidebar_bottom(ui::Frame& ui, DesktopApp& app, bool folded) {
  const float needed = folded ? ui.pt(48 * 2 + 8) : ui.pt(36 * 2 + 8);
  ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), ImGui::GetWindowHeight() - needed - ui.pt(16)));
  if (folded) {
    if (sidebar_open_tile(ui, false, "Open the sidebar (Ctrl+B)")) app.toggle_sidebar();
    if (sidebar_add_tile(ui, app.add_login.has_value(), "Add a login")) app.open_add_login();
    return;
  }
  if (ui::link(ui, "Collapse    Ctrl+B", kMutedText)) app.toggle_sidebar();
  ImGui::Dummy({0, ui.pt(4)});
  if (ui::button(ui, "+  Add a login")) app.open_add_login();
}

}  // namespace

void login_tile(ui::Frame& ui, const DesktopApp& app, size_t position, float side_points) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size{ui.pt(side_points), ui.pt(side_points)};
  ImGui::Dummy(size);
  coloured_square(ui, app, position, {at, at + size});
}

void sidebar(ui::Frame& ui, DesktopApp& app) {
  const bool folded = app.sidebar_folded();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, ui.pt(4)});
  if (!folded) {
    const std::string heading = logins_heading(app.orgs);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    text_at(ui, at, heading, kMutedText, ui::text::kCaption, 0.8f);
    const ImVec2 size = text_size(ui, heading, ui::text::kCaption, 0.8f);
    ui.add_accessible({heading, ui::Role::Heading, {at.x, at.y, size.x, size.y}});
    ImGui::Dummy({size.x, size.y + ui.pt(6)});
  }
  all_orgs_entry(ui, app, folded);
  ImGui::Dummy({0, ui.pt(4)});
  const ImVec2 line = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddLine(line, line + ImVec2(ImGui::GetContentRegionAvail().x, 0), kCardBorder.packed(),
                                      ui.pt(1));
  ImGui::Dummy({0, ui.pt(4)});
  for (size_t position = 0; position < app.orgs.logins().size(); ++position) login_entry(ui, app, position, folded);
  sidebar_bottom(ui, app, folded);
  ImGui::PopStyleVar();
}

}  // namespace tavrel::app

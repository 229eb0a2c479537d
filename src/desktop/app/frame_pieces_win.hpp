#pragma once

#include <optional>

#include "common/ui/frame.hpp"
#include "desktop/app/desktop_app.hpp"

// The pieces of the desktop window around and over the central list. Each draws into the region it is given, once
// a frame on the window's thread, and carries the person's choice to the application object.
namespace tavrel::app {

void top_bar(ui::Frame& ui, DesktopApp& app);
void hints_bar(ui::Frame& ui, const DesktopApp& app);
void sidebar(ui::Frame& ui, DesktopApp& app);
// A login's coloured tile with its initials, at a side in points, as the sidebar shows it.
void login_tile(ui::Frame& ui, const DesktopApp& app, size_t position, float side_points);
void central_view(ui::Frame& ui, DesktopApp& app, UnixMs now_unix_ms);
// The editor's and the settings' screens; true when the desktop list is to show again.
bool editor_page(ui::Frame& ui, DesktopApp& app, views::ConnectionEditor& editor, UnixMs now_unix_ms);
bool settings_screen(ui::Frame& ui, DesktopApp& app, views::Screen::SettingsPages& pages, UnixMs now_unix_ms);
// A choice of the update banner or of the About page's Updates: the service's part, then the window's (the release
// notes to show, or closing for the installer).
void carry_out_update(ui::Frame& ui, DesktopApp& app, const views::UpdateAction& action);

// The dialogs; at most one shows at a time.
void dialogs(ui::Frame& ui, DesktopApp& app, UnixMs now_unix_ms);

}  // namespace tavrel::app

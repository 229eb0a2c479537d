#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::ui {
class Frame;
}

// What stands above the desktop list: the heading of what the sidebar selected, the notices of an ended login and
// of an untrusted deployment, a small row per organisation, and the filter box. The central view decides when
// each is shown and acts on what they raise; the texts and measures are plain functions here.
namespace tavrel::views {

// Draws a login's tile at a side length in points; the sidebar's, handed in by the window.
using TileDrawer = std::function<void(ui::Frame& ui, float side_points)>;

// "2 signed in", with ", 1 to sign in again" when there are such logins.
std::string all_orgs_counts(size_t signed_in, size_t to_sign_in_again);
void all_orgs_heading(ui::Frame& ui, size_t signed_in, size_t to_sign_in_again);

// The organisation's heading: its tile at 44 points beside `details`, which draws the title and details.
void org_heading(ui::Frame& ui, const TileDrawer& tile, const std::function<void()>& details);

enum class HeadingButton { Remove, LogOut, Refresh };
struct HeadingFlags {
  bool log_out = false;
  bool refresh = false;
  bool remove = false;
};
// Log out and Refresh for a login with a session; Remove for one without, unless the window is busy with it.
std::vector<HeadingButton> heading_buttons(bool has_session, bool busy, bool also_busy);
void org_heading_buttons(ui::Frame& ui, bool has_session, bool busy, bool also_busy, HeadingFlags& flags);

// "Adding <portal>'s root to Tavrel's trust list..." while the signed-in fetch runs.
std::string adding_root_text(std::string_view portal);
// What "Open Deployments" puts in the Deployments page's address box.
std::string deployments_address(std::string_view portal);
// True when "Open Deployments" was pressed; the window then writes deployments_address() into the box and opens
// the Deployments page.
bool untrusted_notice(ui::Frame& ui, std::string_view message, bool page_can_help);

// The amber texts of an ended login, in order.
std::vector<std::string> login_ended_texts(std::string_view name, const std::optional<std::string>& reason,
                                           bool others_logged_in);
// Inside its amber box; true when "Log in again" was pressed.
bool login_ended_notice(ui::Frame& ui, std::string_view name, const std::optional<std::string>& reason,
                        bool others_logged_in);

// A row of All organizations: tile, name, "<n> desktops" and "Open". True when "Open" was pressed.
std::string desktops_count(size_t listed);
bool compact_org_row(ui::Frame& ui, const TileDrawer& tile, std::string_view name, size_t listed, std::string_view id);

inline constexpr std::string_view kFilterHint = "Filter desktops    /";
// The filter box's width: the room less 200 points, from 140 to 420.
float filter_box_width(float available_points);
// The box, taking the keyboard when asked once; the caller draws "Open a ticket or link..." after it.
void filter_box(ui::Frame& ui, std::string& filter, bool& focus_request);

}  // namespace tavrel::views

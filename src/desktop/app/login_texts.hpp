#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/ms_stamp.hpp"
#include "desktop/account/orgs.hpp"
#include "desktop/views/connection_editor.hpp"
#include "desktop/views/logins_page.hpp"

// The words the frame shows for logins and screens: the sidebar's entries, the bars' hints and counts. Plain
// functions of their arguments, on the window's thread.
namespace tavrel::app {

// Under this many points of width rows, cards, prompts and the hints bar take their narrow forms.
inline constexpr float kNarrowBelowPoints = 620;

using views::login_state;
using views::LoginState;

std::string_view state_text(LoginState state);

// Every leading "https://" removed.
std::string_view without_https(std::string_view address);

std::string login_name(const account::Orgs& orgs, size_t position);
std::string login_host_text(const std::vector<account::Account>& logins, size_t position);
// The line under the selected organisation's name: where it is, its state, and how long its sign-in has left.
std::string heading_details(const std::vector<account::Account>& logins, size_t position, UnixMs now_unix_ms);
// The sidebar's second line: what is happening, or where the login is.
std::string login_status_line(const std::vector<account::Account>& logins, size_t position);
// "Ctrl 3" for the first nine logins.
std::optional<std::string> login_shortcut(size_t position);
std::string sidebar_label(const account::Orgs& orgs, size_t position, bool folded);
// The selection as drawn: a position past the end is All organizations.
std::optional<size_t> shown_selection(const account::Orgs& orgs);

std::string logins_heading(const account::Orgs& orgs);
std::string screen_hint(const views::Screen& screen, float width_points);
std::string signed_in_text(const std::vector<account::Account>& logins);
// The number of desktops the portals have listed over all logins.
size_t listed_desktops(const std::vector<account::Account>& logins);

}  // namespace tavrel::app

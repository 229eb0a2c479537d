#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/base/ms_stamp.hpp"
#include "desktop/account/orgs.hpp"
#include "desktop/views/list_heading.hpp"

// The Logins section of the settings: a row per login with its state and buttons, "Log out of all" with its
// question, and the switch for opening the organisation used last.
namespace tavrel::views {

// One rule for every view that names a login's state: the sidebar, the list heading and this page.
enum class LoginState { LoggedIn, LoggingIn, LogInAgain };

struct LoginRowLook {
  std::string name;
  std::string host;  // the portal without its scheme
  LoginState state = LoginState::LogInAgain;
  std::string status;
  std::string keep;  // how long the sign-in is kept; empty without a session
};

LoginState login_state(const account::Account& login);
// `name` and `host` as the sidebar gives them.
LoginRowLook login_row_look(const account::Account& login, std::string name, std::string host, UnixMs now_unix_ms);

// The name column's width: 0.4 of the room, from 140 to 260 points.
float login_name_width(float available_points);

// A row's button, for the page to carry out.
struct LoginAction {
  enum class Kind { SignInAgain, Up, Down, LogOut };
  Kind kind = Kind::SignInAgain;
  size_t position = 0;
};

void login_row(ui::Frame& ui, const TileDrawer& tile, const LoginRowLook& look, size_t position, size_t count,
               std::optional<LoginAction>& action);

// Logs out every login that has a session, in list order, and clears its status line; the others stay as they are.
void log_out_everyone(account::Orgs& orgs);
// The offer, then the question; true when "Log out of all" was confirmed. `confirming` is the page's.
bool log_out_all(ui::Frame& ui, bool& confirming);

// A check box without text beside a title and its help; true when the flag changed.
bool open_last_org_row(ui::Frame& ui, bool& flag, std::string_view title, std::string_view help);

}  // namespace tavrel::views

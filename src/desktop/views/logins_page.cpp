#include "desktop/views/logins_page.hpp"

#include <algorithm>

namespace tavrel::views {

LoginState login_state(const account::Account& login) {
  if (login.session()) return LoginState::LoggedIn;
  // A kept sign-in that waits to try the portal again is not on its way in until it does.
  if (login.attempt_origin() || login.resuming()) return LoginState::LoggingIn;
  return LoginState::LogInAgain;
}

LoginRowLook login_row_look(const account::Account& login, std::string name, std::string host, UnixMs now_unix_ms) {
  LoginRowLook look{std::move(name), std::move(host), login_state(login), {}, {}};
  switch (look.state) {
    case LoginState::LoggedIn: {
      const portal::Session& session = *login.session();
      const auto left = account::remaining_text(session.sign_in_ends_at_unix_ms, now_unix_ms);
      look.status = left ? *left + " left" : "Logged in";
      look.keep = session.refresh_token && session.device_key ? "Kept on this computer" : "Until Tavrel closes";
      break;
    }
    case LoginState::LoggingIn:
      look.status = "Logging in...";
      break;
    case LoginState::LogInAgain:
      look.status = "Log in again";
      break;
  }
  return look;
}

float login_name_width(float available_points) { return std::clamp(available_points * 0.4f, 140.f, 260.f); }

void log_out_everyone(account::Orgs& orgs) {
  for (size_t i = 0; i < orgs.logins().size(); ++i) {
    account::Account& login = orgs.login(i);
    if (!login.session()) continue;
    login.log_out();
    login.clear_status();
  }
}

}  // namespace tavrel::views

#include "desktop/app/login_texts.hpp"

#include <format>

#include "common/base/text.hpp"

namespace tavrel::app {

std::string_view state_text(LoginState state) {
  switch (state) {
    case LoginState::LoggedIn:
      return "Logged in";
    case LoginState::LoggingIn:
      return "Logging in...";
    case LoginState::LogInAgain:
      break;
  }
  return "Log in again";
}

std::string_view without_https(std::string_view address) {
  while (strip_prefix(address, "https://")) {
  }
  return address;
}

std::string login_name(const account::Orgs& orgs, size_t position) {
  if (auto label = position < orgs.logins().size() ? orgs.login_label(position) : std::nullopt) return *label;
  if (position >= orgs.logins().size()) return "New login";
  const auto origin = orgs.logins()[position].attempt_origin();
  return origin ? std::string(without_https(*origin)) : "New login";
}

std::string login_host_text(const std::vector<account::Account>& logins, size_t position) {
  if (position >= logins.size()) return {};
  const account::Account& login = logins[position];
  if (const auto key = login.login()) return std::string(without_https(key->portal));
  if (const auto origin = login.attempt_origin()) return std::string(without_https(*origin));
  return {};
}

std::string heading_details(const std::vector<account::Account>& logins, size_t position, UnixMs now_unix_ms) {
  const account::Account& login = logins.at(position);
  std::string details =
      std::format("{}  \u00b7  {}", login_host_text(logins, position), state_text(login_state(login)));
  if (const auto& session = login.session()) {
    if (const auto left = account::remaining_text(session->sign_in_ends_at_unix_ms, now_unix_ms)) {
      details += std::format("  \u00b7  {} left", *left);
    }
  }
  return details;
}

std::string login_status_line(const std::vector<account::Account>& logins, size_t position) {
  switch (login_state(logins.at(position))) {
    case LoginState::LoggingIn:
      return "Logging in...";
    case LoginState::LogInAgain:
      return "Log in again";
    case LoginState::LoggedIn:
      break;
  }
  return login_host_text(logins, position);
}

std::optional<std::string> login_shortcut(size_t position) {
  if (position >= 9) return std::nullopt;
  return std::format("Ctrl {}", position + 1);
}

std::string sidebar_label(const account::Orgs& orgs, size_t position, bool folded) {
  const std::string name = login_name(orgs, position);
  if (!folded) return std::format("{}, {}", name, login_status_line(orgs.logins(), position));
  const std::string_view state = state_text(login_state(orgs.logins().at(position)));
  if (const auto shortcut = login_shortcut(position)) return std::format("{} ({}). {}", name, *shortcut, state);
  return std::format("{}. {}", name, state);
}

std::optional<size_t> shown_selection(const account::Orgs& orgs) {
  const auto selected = orgs.selected();
  if (!selected || *selected >= orgs.logins().size()) return std::nullopt;
  return selected;
}

std::string logins_heading(const account::Orgs& orgs) {
  return std::format("LOGINS \u00b7 {} of {}", orgs.signed_in_count(), account::Orgs::kMostLogins);
}

std::string screen_hint(const views::Screen& screen, float width_points) {
  if (width_points < kNarrowBelowPoints) return "F1 shortcuts";
  if (std::holds_alternative<views::Screen::List>(screen.what))
    return "Enter connect  \u00b7  / filter  \u00b7  Ctrl+, settings  \u00b7  F1 shortcuts";
  if (std::holds_alternative<views::Screen::SettingsPages>(screen.what))
    return "Esc returns to connections  \u00b7  changes save as you make them";
  return "Esc cancels  \u00b7  F1 shortcuts";
}

std::string signed_in_text(const std::vector<account::Account>& logins) {
  const auto count = std::ranges::count_if(
      logins, [](const account::Account& login) { return login_state(login) == LoginState::LoggedIn; });
  if (count == 0) return "Not signed in to an organization";
  if (count == 1) return "Signed in to 1 organization";
  return std::format("Signed in to {} organizations", count);
}

size_t listed_desktops(const std::vector<account::Account>& logins) {
  size_t total = 0;
  for (const account::Account& login : logins) total += login.desktops() ? login.desktops()->size() : 0;
  return total;
}

}  // namespace tavrel::app

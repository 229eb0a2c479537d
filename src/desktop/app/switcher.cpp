#include "desktop/app/switcher.hpp"

#include "common/base/text.hpp"
#include "desktop/app/login_texts.hpp"
#include "desktop/portal/saved_entries.hpp"

namespace tavrel::app {

std::string switcher_query(std::string_view typed) { return portal::lower_text(trim(typed)); }

std::vector<SwitchEntry> switch_entries(std::string_view query, const account::Orgs& orgs) {
  const auto matches = [&](std::string_view candidate) { return portal::text_matches(query, candidate); };
  std::vector<SwitchEntry> entries;
  if (matches("All organizations")) {
    entries.push_back({.kind = SwitchEntry::Kind::All, .title = "All organizations", .detail = "Every login"});
  }
  const auto& logins = orgs.logins();
  for (size_t at = 0; at < logins.size(); ++at) {
    const std::string name = login_name(orgs, at);
    const std::string host = login_host_text(logins, at);
    const auto key = logins[at].login();
    if (matches(name) || matches(host) || (key && matches(key->subject))) {
      entries.push_back({.kind = SwitchEntry::Kind::Login, .login = at, .title = name, .detail = host});
    }
  }
  for (size_t at = 0; at < logins.size(); ++at) {
    if (!logins[at].desktops()) continue;
    const auto& desktops = *logins[at].desktops();
    for (size_t index = 0; index < desktops.size(); ++index) {
      if (!matches(desktops[index].display_name)) continue;
      entries.push_back({.kind = SwitchEntry::Kind::Desktop,
                         .login = at,
                         .desktop = index,
                         .title = desktops[index].display_name,
                         .detail = login_name(orgs, at)});
    }
  }
  return entries;
}

void Switcher::move(int by, size_t entries) {
  if (entries == 0) return;
  const auto last = static_cast<long>(entries) - 1;
  picked_ = static_cast<size_t>(std::clamp(static_cast<long>(picked(entries)) + by, 0L, last));
}

}  // namespace tavrel::app

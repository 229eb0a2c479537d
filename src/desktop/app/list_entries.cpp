#include "desktop/app/list_entries.hpp"

#include <algorithm>

#include "common/base/text.hpp"
#include "desktop/account/login_keys.hpp"
#include "desktop/portal/saved_entries.hpp"

namespace tavrel::app {
namespace {

bool of_organisation(const settings::Connection& saved, const std::optional<account::LoginKey>& organisation) {
  if (!organisation) return true;
  return !account::keep_org_rows({account::OrgRow{std::nullopt, saved}}, organisation).empty();
}

// Named by its desktop id, or by the one it had before the portal renamed it, or its session reached that host.
bool reaches(const settings::Connection& saved, const portal::Desktop& desktop) {
  return saved.desktop == desktop.host || saved.host_id == desktop.host ||
         (desktop.former_id && !desktop.former_id->empty() && saved.desktop == *desktop.former_id);
}

bool claims(const portal::Desktop& desktop, const settings::Connection& saved,
            const std::optional<account::LoginKey>& organisation) {
  return reaches(saved, desktop) && of_organisation(saved, organisation);
}

// By the same rule that puts the entry beside a listed desktop, so that no entry falls between the two.
bool claimed_by_any(const settings::Connection& saved, const std::vector<account::Account>& logins) {
  return std::ranges::any_of(logins, [&](const account::Account& login) {
    if (!login.desktops()) return false;
    return std::ranges::any_of(*login.desktops(),
                               [&](const portal::Desktop& desktop) { return claims(desktop, saved, login.login()); });
  });
}

}  // namespace

const settings::Connection* claiming_entry(const portal::Desktop& desktop, const SavedConnections& saved,
                                           const std::optional<account::LoginKey>& organisation) {
  for (const auto& [id, entry] : saved) {
    if (claims(desktop, entry, organisation)) return &entry;
  }
  return nullptr;
}

std::vector<views::ListEntry> listed_entries(const std::vector<portal::Desktop>& desktops,
                                             const SavedConnections& saved,
                                             const std::optional<account::LoginKey>& organisation,
                                             std::string_view filter) {
  const std::string query = portal::filter_key(filter);
  std::vector<views::ListEntry> entries;
  for (const portal::Desktop& desktop : desktops) {
    const settings::Connection* entry = claiming_entry(desktop, saved, organisation);
    const bool own_match =
        portal::text_matches(query, desktop.display_name) || portal::text_matches(query, desktop.host);
    const bool saved_match = entry && !portal::sort_entries(*entry, filter).empty();
    if (own_match || saved_match) entries.push_back({&desktop, entry});
  }
  return entries;
}

std::vector<views::ListEntry> unclaimed_entries(const SavedConnections& saved,
                                                const std::vector<account::Account>& logins,
                                                const std::optional<account::LoginKey>& organisation,
                                                std::string_view filter) {
  const bool no_filter = trim(filter).empty();
  std::vector<views::ListEntry> entries;
  for (const auto& [id, entry] : saved) {
    if (claimed_by_any(entry, logins) || !of_organisation(entry, organisation)) continue;
    if (no_filter || !portal::sort_entries(entry, filter).empty()) entries.push_back({nullptr, &entry});
  }
  std::ranges::stable_sort(entries, [](const views::ListEntry& a, const views::ListEntry& b) {
    return a.saved->last_used_unix_ms > b.saved->last_used_unix_ms;
  });
  return entries;
}

}  // namespace tavrel::app

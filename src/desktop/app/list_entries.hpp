#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings/settings.hpp"
#include "desktop/account/account.hpp"
#include "desktop/portal/records.hpp"
#include "desktop/views/desktop_rows.hpp"

// Which rows the central list shows: each listed desktop beside the saved connection that claims it, and the saved
// connections that no listed desktop claims, each as a row of its own. Plain functions; the entries point into the
// lists they were made from, which must outlive them.
namespace tavrel::app {

using SavedConnections = std::map<std::string, settings::Connection, std::less<>>;

// The saved connection of `organisation` that reaches `desktop`: named by it, or its session reached that host.
const settings::Connection* claiming_entry(const portal::Desktop& desktop, const SavedConnections& saved,
                                           const std::optional<account::LoginKey>& organisation);

// One login's listed desktops. A desktop whose own texts miss the filter stays when its saved entry matches.
std::vector<views::ListEntry> listed_entries(const std::vector<portal::Desktop>& desktops,
                                             const SavedConnections& saved,
                                             const std::optional<account::LoginKey>& organisation,
                                             std::string_view filter);

// The saved connections that no listed desktop of `logins` claims; of `organisation` alone when it is given.
// Ordered by last use, and kept only while they match the filter.
std::vector<views::ListEntry> unclaimed_entries(const SavedConnections& saved,
                                                const std::vector<account::Account>& logins,
                                                const std::optional<account::LoginKey>& organisation,
                                                std::string_view filter);

}  // namespace tavrel::app

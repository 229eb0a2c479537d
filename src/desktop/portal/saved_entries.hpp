#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/settings/settings.hpp"

// Which saved connections the desktop list shows under the filter box, and which host names that running
// sessions reported are new to the saved connections. Plain functions of their arguments; any thread.
namespace tavrel::portal {

// Full Unicode lower-casing: mappings longer than one character, and a capital sigma that ends a word as the
// final form.
std::string lower_text(std::string_view text);

// Whether `query`, already trimmed and lower-cased, is in the candidate once the candidate is lower-cased too.
bool text_matches(std::string_view query, std::string_view candidate);

// The filter box's text as the query it stands for.
std::string filter_key(std::string_view filter);

// The row's saved connection when it matches the filter, as a list ordered by last use.
std::vector<settings::Connection> sort_entries(const std::optional<settings::Connection>& connection,
                                               std::string_view filter);

// A connection id and the host that its running session named.
using HostReport = std::pair<std::string, std::string>;

// The reports that would give a saved connection another host_id, in their order; equal reports stay equal.
std::vector<HostReport> keep_new_host_ids(std::vector<HostReport> reports,
                                          const std::map<std::string, settings::Connection, std::less<>>& saved);

}  // namespace tavrel::portal

#pragma once

#include <map>
#include <string>

#include "transport/quic/setting_lookup.hpp"

namespace tavrel::test {

// Settings from a table, as the process's settings would give them.
inline quic::SettingLookup settings_of(std::map<std::string, std::string, std::less<>> table) {
  return [table = std::move(table)](std::string_view name) -> std::optional<std::string> {
    const auto found = table.find(name);
    if (found == table.end()) return std::nullopt;
    return found->second;
  };
}

}  // namespace tavrel::test

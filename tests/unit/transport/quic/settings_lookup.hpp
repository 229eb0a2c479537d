#pragma once

#include <map>
#include <string>

#include "common/env/settings.hpp"
#include "transport/quic/transport_tuning.hpp"

namespace tavrel::test {

// The transport's tuning from a table of settings, as the program's start-up would read it.
inline quic::TransportTuning settings_of(const std::map<std::string, std::string, std::less<>>& table) {
  return quic::TransportTuning::of(env::Settings::read(
      [&](std::string_view name) -> std::optional<std::string> {
        const auto found = table.find(name);
        if (found == table.end()) return std::nullopt;
        return found->second;
      },
      [](std::string_view) -> std::optional<Path> { return std::nullopt; }));
}

}  // namespace tavrel::test

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::quic {

// Where the transport's settings come from: the process's settings in the product, a table in a test.
using SettingLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process's settings as read at its start (env::process_settings).
SettingLookup process_settings();

}  // namespace tavrel::quic

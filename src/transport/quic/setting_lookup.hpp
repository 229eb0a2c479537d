#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::quic {

// Where the transport's settings come from: the process's settings in the product, a table in a test.
using SettingLookup = std::function<std::optional<std::string>(std::string_view name)>;

// env::var: the environment, the older prefix, the machine settings file.
SettingLookup process_settings();

}  // namespace tavrel::quic

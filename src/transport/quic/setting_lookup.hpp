#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::quic {

// Where the transport's settings come from: the process's settings, which the program's start-up reads and hands
// down, in the product; a table in a test.
using SettingLookup = std::function<std::optional<std::string>(std::string_view name)>;

}  // namespace tavrel::quic

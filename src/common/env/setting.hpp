#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/base/file.hpp"

// The one way to read a setting: the environment variable; else, for a TAVREL_ name, the same under the older
// prefix VESK_; else the machine settings file. Any thread may ask.
namespace tavrel::env {

// The value as found, untrimmed. One that is not Unicode counts as not set.
std::optional<std::string> var(std::string_view name);

// The same for a path, which need not be Unicode.
std::optional<Path> var_os(std::string_view name);

// The file that the setting names, or else `default_name` in the machine data folder's "tls" folder.
Path tls_path(std::string_view setting, std::string_view default_name);

}  // namespace tavrel::env

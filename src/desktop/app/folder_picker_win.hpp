#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "common/base/error.hpp"
#include "common/base/file.hpp"

namespace tavrel::app {

// The system's folder picker over `owner`, titled `title`; nothing when the person cancels. Blocks the window's
// thread while it shows, as every modal dialog of the system does.
Result<std::optional<Path>> pick_folder(HWND owner, std::string_view title);

}  // namespace tavrel::app

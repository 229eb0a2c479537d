#pragma once

#include <windows.h>

#include <optional>

#include "common/base/error.hpp"

namespace tavrel::win {

// Holds this machine's pointer inside `bounds` (screen pixels), or frees it. Setting the rectangle that is already
// in force is skipped. A failure that leaves the last error at 0 counts as success.
Result<> clip_pointer(const std::optional<RECT>& bounds);

}  // namespace tavrel::win

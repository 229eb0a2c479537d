#pragma once

#include <windows.h>

#include <string_view>

#include "common/base/error.hpp"

namespace tavrel::win {

// Puts a text on the clipboard in place of what it held, owned by `owner`. Main thread of that window.
Result<> put_text_on_clipboard(HWND owner, std::string_view text);

}  // namespace tavrel::win

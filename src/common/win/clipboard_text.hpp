#pragma once

#include <windows.h>

#include <string_view>

#include "common/base/error.hpp"

namespace tavrel::win {

// Opens the clipboard for `owner` (none: this thread). Another program may hold it for a moment: about 50 ms of
// tries, then false.
bool open_clipboard(HWND owner);

// Puts a text on the clipboard in place of what it held, owned by `owner`. Main thread of that window.
Result<> put_text_on_clipboard(HWND owner, std::string_view text);

}  // namespace tavrel::win

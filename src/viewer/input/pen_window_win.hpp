#pragma once

#include <windows.h>

namespace tavrel::input {

// Makes the window read the pen itself, before the window's own procedure sees the pointer messages: a pen's
// samples, with the history Windows coalesced between messages, go to the process's pen queue, and no mouse
// messages are made from them. False, with a warning, when the window cannot be watched or this system has no pen
// calls; a pen then acts as Windows' own mouse there.
bool read_pen_on(HWND window);

}  // namespace tavrel::input

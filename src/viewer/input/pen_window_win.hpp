#pragma once

#include <windows.h>

#include "viewer/input/pen.hpp"

namespace tavrel::input {

// Makes the window read the pen itself, before the window's own procedure sees the pointer messages: a pen's
// samples, with the history Windows coalesced between messages, go to the queue, and no mouse messages are made
// from them. The queue must outlive the window. False, with a warning, when the window cannot be watched or this
// system has no pen calls; a pen then acts as Windows' own mouse there.
bool read_pen_on(HWND window, PenQueue& queue);

}  // namespace tavrel::input

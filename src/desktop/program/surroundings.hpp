#pragma once

#include <string_view>

// What the desktop program asks of Windows around its own work.
namespace tavrel::desktop {

// A program of the windows subsystem has no console. When its output is not redirected, the switches' texts go to
// the console of the program that started it, if that has one.
void attach_parent_console();

// The viewer sets the same identity, so that the windows of both programs share one taskbar group.
void set_taskbar_identity();

}  // namespace tavrel::desktop

#pragma once

#include <cstdint>

// Passing the foreground between this program's processes, which Windows otherwise refuses to a process that the
// person is not using.
namespace tavrel::shell {

// Lets the process bring its own window to the front.
void allow_focus_to(uint32_t pid);

// Restores and raises the first visible, unowned top-level window of the process. Whether one came to the front.
bool bring_to_front(uint32_t pid);

}  // namespace tavrel::shell

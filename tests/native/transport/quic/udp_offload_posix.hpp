#pragma once

#include <cstdint>

// What the native stand-in of the UDP offloads does, for the tests that want it to join receives.
namespace tavrel::test {

// From now on the stand-in takes a socket's request to join receives, as Windows does, and joins what is waiting:
// datagrams of one sender, all of the first one's size but the last, which may be shorter. 0 refuses again.
void join_native_receives(uint32_t largest);

}  // namespace tavrel::test

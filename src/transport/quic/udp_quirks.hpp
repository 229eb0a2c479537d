#pragma once

#include <cstdint>

#include "common/base/error.hpp"

namespace tavrel::quic {

// Windows fails a UDP socket's next receive after an ICMP "port unreachable" for an earlier send, which one probe to
// a closed port would turn into the loss of every connection on the socket. This turns that off.
Result<> quiet_port_unreachable(uintptr_t native_socket);

// A socket is inheritable as Windows creates it, so any program that the viewer starts with inheritance on would hold
// the session's port. This takes the flag off.
Result<> keep_from_child_processes(uintptr_t native_socket);

}  // namespace tavrel::quic

#include <fcntl.h>

#include "transport/quic/udp_quirks.hpp"

namespace tavrel::quic {

// Other systems only report an ICMP error to a connected socket.
Result<> quiet_port_unreachable(uintptr_t) { return {}; }

// Descriptors are kept from the programs that a native test starts by the close-on-exec flag instead.
Result<> keep_from_child_processes(uintptr_t native_socket) {
  const int descriptor = static_cast<int>(native_socket);
  const int flags = fcntl(descriptor, F_GETFD);
  if (flags < 0 || fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC) < 0) return fail("fcntl refused FD_CLOEXEC");
  return {};
}

}  // namespace tavrel::quic

#include "transport/quic/udp_quirks.hpp"

namespace tavrel::quic {

// Other systems only report an ICMP error to a connected socket.
Result<> quiet_port_unreachable(uintptr_t) { return {}; }

}  // namespace tavrel::quic

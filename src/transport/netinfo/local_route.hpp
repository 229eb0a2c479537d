#pragma once

#include <optional>

#include "transport/quic/socket_address.hpp"

namespace tavrel::netinfo {

// The address (port 0) of the interface that this computer would send from to reach `destination`; nothing when it
// has no route there, no address of that family, or the sockets fail. Sends nothing. Any thread.
std::optional<quic::SocketAddress> local_address_towards(const quic::SocketAddress& destination);

}  // namespace tavrel::netinfo

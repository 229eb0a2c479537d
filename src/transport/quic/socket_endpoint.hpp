#pragma once

#include <asio/ip/udp.hpp>

#include "transport/quic/socket_address.hpp"

// Between our addresses and the socket library's, for the files that speak to sockets.
namespace tavrel::quic {

asio::ip::udp::endpoint to_endpoint(const SocketAddress& address);
SocketAddress from_endpoint(const asio::ip::udp::endpoint& endpoint);

}  // namespace tavrel::quic

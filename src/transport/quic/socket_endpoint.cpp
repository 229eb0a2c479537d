#include "transport/quic/socket_endpoint.hpp"

namespace tavrel::quic {

asio::ip::udp::endpoint to_endpoint(const SocketAddress& address) {
  if (address.family == SocketAddress::Family::V4) {
    return {asio::ip::address_v4({address.ip[0], address.ip[1], address.ip[2], address.ip[3]}), address.port};
  }
  return {asio::ip::address_v6(address.ip, address.scope_id), address.port};
}

SocketAddress from_endpoint(const asio::ip::udp::endpoint& endpoint) {
  const auto ip = endpoint.address();
  if (ip.is_v4()) return SocketAddress::v4(ip.to_v4().to_bytes(), endpoint.port());
  return SocketAddress::v6(ip.to_v6().to_bytes(), endpoint.port(), ip.to_v6().scope_id()).unmapped();
}

}  // namespace tavrel::quic

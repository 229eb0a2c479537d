#include "transport/netinfo/local_route.hpp"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include "transport/quic/socket_endpoint.hpp"

namespace tavrel::netinfo {

// Connecting a UDP socket only makes the system choose the route and the source address; nothing goes out.
std::optional<quic::SocketAddress> local_address_towards(const quic::SocketAddress& destination) {
  const quic::SocketAddress target = destination.unmapped();
  const bool v6 = target.family == quic::SocketAddress::Family::V6;
  asio::io_context context;
  asio::ip::udp::socket socket(context);
  asio::error_code error;
  socket.open(v6 ? asio::ip::udp::v6() : asio::ip::udp::v4(), error);
  if (!error) socket.bind(quic::to_endpoint(quic::SocketAddress::unspecified(target.family)), error);
  if (!error) socket.connect(quic::to_endpoint(target), error);
  if (error) return std::nullopt;
  const auto local = socket.local_endpoint(error);
  if (error || local.address().is_unspecified()) return std::nullopt;
  quic::SocketAddress address = quic::from_endpoint(local);
  address.port = 0;
  return address;
}

}  // namespace tavrel::netinfo

#pragma once

#include <optional>
#include <string_view>

#include "transport/quic/socket_address.hpp"

// How the NAT in front of a UDP socket maps it, judged from where two ports of the relay see the same socket.
namespace tavrel::nat {

enum class NatType { EndpointIndependent, PortDependent, AddressChanges, Unknown, Last = Unknown };

// "endpoint_independent", "port_dependent", "address_changes" or "unknown", as logged.
std::string_view name_of(NatType type);

struct NatMapping {
  quic::SocketAddress via_main;                // where the relay's QUIC port sees this socket
  std::optional<quic::SocketAddress> via_alt;  // where its second port does, if it answered
  NatType mapping = NatType::Unknown;

  bool operator==(const NatMapping&) const = default;
};

// The same address and port from both ports is a mapping that a punch can use; the same address with another
// port means a new mapping per destination.
NatMapping classify_nat(const quic::SocketAddress& via_main, const std::optional<quic::SocketAddress>& via_alt);

}  // namespace tavrel::nat

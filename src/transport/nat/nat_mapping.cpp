#include "transport/nat/nat_mapping.hpp"

#include <array>

namespace tavrel::nat {

std::string_view name_of(NatType type) {
  static constexpr std::array<std::string_view, 4> kNames = {"endpoint_independent", "port_dependent",
                                                             "address_changes", "unknown"};
  return kNames.at(static_cast<size_t>(type));
}

namespace {

NatType compare(const quic::SocketAddress& main, const quic::SocketAddress& alt) {
  // An IPv4-mapped address is the IPv4 address it carries.
  const quic::SocketAddress a = main.unmapped();
  const quic::SocketAddress b = alt.unmapped();
  if (a.family != b.family) return NatType::AddressChanges;
  if (a == b) return NatType::EndpointIndependent;
  return a.ip == b.ip ? NatType::PortDependent : NatType::AddressChanges;
}

}  // namespace

NatMapping classify_nat(const quic::SocketAddress& via_main, const std::optional<quic::SocketAddress>& via_alt) {
  return {via_main, via_alt, via_alt ? compare(via_main, *via_alt) : NatType::Unknown};
}

}  // namespace tavrel::nat

#include "transport/nat/nat_mapping.hpp"

#include "common/base/enum_table.hpp"

namespace tavrel::nat {

std::string_view name_of(NatType type) {
  static constexpr EnumTable<NatType> kNames({"endpoint_independent", "port_dependent", "address_changes", "unknown"});
  return kNames[type];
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

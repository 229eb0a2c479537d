#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/base/error.hpp"
#include "common/crypto/client_identity.hpp"
#include "common/crypto/trust_roots.hpp"
#include "common/ticket/descriptor.hpp"
#include "transport/async/task.hpp"
#include "transport/nat/nat_mapping.hpp"
#include "transport/quic/connection.hpp"
#include "transport/quic/probing_endpoint.hpp"
#include "transport/relay/control_messages.hpp"

// Reaching a relay: its "host:port" turned into an address (through NAT64 where an IPv4-only relay must be reached
// from an IPv6-only network), the connection checked for the relay purpose, the Hello and its answer, and the NAT
// check. Everything runs on the session's runtime, one attempt per call.
namespace tavrel::relay {

inline constexpr std::string_view kRelayAlpn = "tavrel-relay/1";

using ticket::AddressFamily;

// The first 12 bytes of an IPv6 address under which NAT64 carries an IPv4 one.
using Nat64Prefix = std::array<uint8_t, 12>;
inline constexpr Nat64Prefix kWellKnownNat64 = {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};

// The relay refused the Hello. Session set-up matches on `reason`.
struct RelayRejected {
  std::string reason;
};
struct NoRelayAddressInFamily {
  std::string endpoint;
  AddressFamily family;
};
Error relay_rejected(std::string reason);
Error no_relay_address_in_family(std::string endpoint, AddressFamily family);

// The relay connection as session set-up takes it over. `nat` is present exactly when `reflexive` is.
struct RelaySession {
  quic::ProbingEndpoint endpoint;
  quic::Connection connection;
  quic::SendStream control_send;  // the Hello went out on it; the tunnel request goes out on it
  quic::RecvStream control_recv;
  bool datagrams = false;
  std::optional<quic::SocketAddress> reflexive;
  std::optional<uint16_t> stun_port;
  std::optional<nat::NatMapping> nat;
};

// "[v6]:port" at its bracket, anything else at its last colon; both parts non-empty. The port is not checked.
std::optional<std::pair<std::string, std::string>> split_host_port(std::string_view text);

// IPv4, and IPv4-mapped IPv6, are V4.
AddressFamily family_of(const quic::SocketAddress& address);

std::optional<std::array<uint8_t, 4>> nat64_embedded_ipv4(const std::array<uint8_t, 16>& ipv6,
                                                          std::span<const Nat64Prefix> prefixes);
quic::SocketAddress synthesize_nat64(const quic::SocketAddress& ipv4, const std::optional<Nat64Prefix>& prefix);

// The address to dial among a lookup's answers, for the family the portal saw us in; an IPv4-mapped choice comes
// back as the IPv4 address, which is what can be dialled.
Result<quic::SocketAddress> pick_relay_address(std::string_view endpoint,
                                               std::span<const quic::SocketAddress> addresses,
                                               std::optional<AddressFamily> relay_family,
                                               std::span<const Nat64Prefix> prefixes);

// The prefixes that DNS64 reveals for the reserved discovery name, within 2 s; none on any failure.
Task<std::vector<Nat64Prefix>> discover_nat64_prefix();

struct ResolvedRelay {
  std::string server_name;
  quic::SocketAddress address;
};
Task<Result<ResolvedRelay>> resolve_relay_endpoint(std::string endpoint, std::optional<AddressFamily> relay_family);

struct RelayDial {
  std::string session;
  std::string token;  // the media token: a secret
  std::string endpoint;
  std::optional<crypto::ClientIdentity> identity;  // presented when the grant is bound to this computer
  RelayRole role = RelayRole::Client;
  std::optional<AddressFamily> relay_family;
};

// Connects, greets and checks the NAT. Everything made is released on failure or when the caller gives up.
Task<Result<RelaySession>> connect_relay(Executor executor, const crypto::TrustRoots& roots, RelayDial dial,
                                         quic::TransportTuning settings);

}  // namespace tavrel::relay

#include "transport/relay/relay_client.hpp"

#include <asio/as_tuple.hpp>
#include <asio/ip/udp.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <chrono>

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "transport/async/deadline.hpp"
#include "transport/netinfo/local_route.hpp"
#include "transport/quic/framing.hpp"
#include "transport/quic/socket_endpoint.hpp"
#include "transport/quic/udp_socket.hpp"
#include "transport/relay/nat_check.hpp"

namespace tavrel::relay {

namespace {

constexpr log::Target kLog{"vesk_relay"};
// RFC 7050's name, whose DNS64 answers carry the two well-known IPv4 addresses under the network's prefix.
constexpr std::string_view kNat64DiscoveryName = "ipv4only.arpa";
constexpr auto kNat64DiscoveryLimit = std::chrono::seconds(2);

std::string_view family_word(AddressFamily family) { return family == AddressFamily::V4 ? "IPv4" : "IPv6"; }

std::array<uint8_t, 4> last_four(const std::array<uint8_t, 16>& ip) { return {ip[12], ip[13], ip[14], ip[15]}; }

std::string ipv4_text(const std::array<uint8_t, 4>& ip) { return quic::SocketAddress::v4(ip, 0).ip_text(); }

void log_nat64(const quic::SocketAddress& via, const std::array<uint8_t, 4>& ipv4) {
  kLog.info(std::format("relay reached through NAT64 at {} for IPv4 {}", via, ipv4_text(ipv4)));
}

using Resolved = std::vector<quic::SocketAddress>;

// The system's lookup, on the runtime's blocking workers.
Task<Result<Resolved>> resolve(std::string_view host, std::string_view port) {
  asio::ip::udp::resolver resolver(co_await asio::this_coro::executor);
  auto [error, answers] =
      co_await resolver.async_resolve(std::string(host), std::string(port), asio::as_tuple(asio::use_awaitable));
  if (error) co_return fail("{}", error.message());
  Resolved addresses;
  for (const auto& answer : answers) addresses.push_back(quic::from_endpoint(answer.endpoint()));
  co_return addresses;
}

Task<Result<ResolvedRelay>> resolve_literal(const std::string& endpoint, std::optional<AddressFamily> relay_family) {
  auto parsed = quic::SocketAddress::parse(endpoint);
  if (!parsed) co_return fail("relay endpoint {} is not a socket address: {}", endpoint, "no IP address and port");
  const quic::SocketAddress address = parsed->unmapped();
  if (address.family == quic::SocketAddress::Family::V4 && relay_family == AddressFamily::V4 &&
      !netinfo::local_address_towards(address)) {
    const auto prefixes = co_await discover_nat64_prefix();
    const auto prefix = prefixes.empty() ? std::nullopt : std::optional(prefixes.front());
    const auto via = synthesize_nat64(address, prefix);
    log_nat64(via, last_four(address.ip));
    co_return ResolvedRelay{.server_name = "localhost", .address = via};
  }
  CO_TRY_ASSIGN(const auto chosen, pick_relay_address(endpoint, std::span(&address, 1), relay_family, {}));
  co_return ResolvedRelay{.server_name = "localhost", .address = chosen};
}

Task<Result<ResolvedRelay>> resolve_name(const std::string& endpoint, const std::string& host, const std::string& port,
                                         std::optional<AddressFamily> relay_family) {
  auto answers = co_await resolve(host, port);
  if (!answers) co_return fail("relay endpoint {} did not resolve: {}", endpoint, answers.error().message());
  std::vector<Nat64Prefix> prefixes;
  const bool any_v4 = std::ranges::any_of(*answers, [](const auto& a) { return family_of(a) == AddressFamily::V4; });
  if (relay_family == AddressFamily::V4 && !any_v4) prefixes = co_await discover_nat64_prefix();
  CO_TRY_ASSIGN(const auto chosen, pick_relay_address(endpoint, *answers, relay_family, prefixes));
  if (relay_family == AddressFamily::V4 && chosen.family == quic::SocketAddress::Family::V6) {
    if (const auto ipv4 = nat64_embedded_ipv4(chosen.ip, prefixes)) log_nat64(chosen, *ipv4);
  }
  co_return ResolvedRelay{.server_name = ascii_lower(host), .address = chosen};
}

struct Greeted {
  quic::BiStream control;
  Ready ready;
};

Task<Result<Greeted>> greet(quic::Connection& connection, const RelayDial& dial) {
  CO_TRY_ASSIGN(auto control, co_await connection.open_bi());
  CO_TRY_ASSIGN(const Bytes hello,
                encode_relay_request(HelloRequest{.session = dial.session, .token = dial.token, .role = dial.role}));
  CO_TRY(co_await control.send.write_all(hello));
  CO_TRY_ASSIGN(const Bytes body, co_await quic::read_control_frame(control.recv));
  CO_TRY_ASSIGN(auto reply, decode_relay_reply(body));
  // The relay's reason reaches the log and the person, so it is held to what any peer text may be.
  if (auto* rejected = std::get_if<Rejected>(&reply)) co_return fail(relay_rejected(cap_peer_text(rejected->reason)));
  if (std::holds_alternative<RelayRuntimeStats>(reply)) co_return fail("relay sent a Stats reply to a Hello request");
  co_return Greeted{.control = std::move(control), .ready = std::get<Ready>(std::move(reply))};
}

Task<std::optional<nat::NatMapping>> check_nat(RelaySession& relay, const quic::SocketAddress& relay_address,
                                               const RelayDial& dial) {
  if (!relay.reflexive) {
    kLog.debug("relay: no reflexive address offered; this relay predates it");
    co_return std::nullopt;
  }
  kLog.info("relay: this is the address the relay sees us at -- our server-reflexive candidate",
            {{"reflexive", *relay.reflexive}});
  if (!relay.stun_port) {
    kLog.debug("relay: this relay offers no second port, so this socket's NAT type stays unknown");
    co_return nat::classify_nat(*relay.reflexive, std::nullopt);
  }
  quic::SocketAddress destination = relay_address;
  destination.port = *relay.stun_port;
  destination.flow_info = 0;
  destination.scope_id = 0;
  co_return co_await run_nat_check(*relay.endpoint.probe_socket, relay.endpoint.probe_receiver, destination,
                                   *relay.reflexive, dial.session, dial.token);
}

Task<Result<RelaySession>> open_session(Executor executor, const crypto::TrustRoots& roots, const RelayDial& dial,
                                        const ResolvedRelay& relay, const quic::TransportTuning& settings) {
  CO_TRY_ASSIGN(auto config, quic::relay_config(kRelayAlpn, roots, dial.identity, settings));
  CO_TRY_ASSIGN(auto endpoint, quic::make_probing_endpoint(std::move(executor), std::move(config),
                                                           quic::bind_address_for(relay.address), settings));
  CO_TRY_ASSIGN(auto connection, co_await endpoint.endpoint.connect(relay.address, relay.server_name));
  CO_TRY_ASSIGN(auto greeted, co_await greet(connection, dial));
  RelaySession session{.endpoint = std::move(endpoint),
                       .connection = std::move(connection),
                       .control_send = std::move(greeted.control.send),
                       .control_recv = std::move(greeted.control.recv),
                       .datagrams = greeted.ready.datagrams,
                       .reflexive = greeted.ready.reflexive,
                       .stun_port = greeted.ready.stun_port,
                       .nat = std::nullopt};
  session.nat = co_await check_nat(session, relay.address, dial);
  co_return session;
}

}  // namespace

Error relay_rejected(std::string reason) {
  auto text = std::format("relay rejected: {}", reason);
  return Error(RelayRejected{.reason = std::move(reason)}, std::move(text));
}

Error no_relay_address_in_family(std::string endpoint, AddressFamily family) {
  const auto word = family_word(family);
  auto text = std::format(
      "the portal saw this computer at its {} address, and the relay ({}) has no {} address.              The relay "
      "only accepts a session from the address the portal saw, so this session cannot start              from this "
      "network. The deployment's relay needs an {} address.",
      word, endpoint, word, word);
  return Error(NoRelayAddressInFamily{.endpoint = std::move(endpoint), .family = family}, std::move(text));
}

std::optional<std::pair<std::string, std::string>> split_host_port(std::string_view text) {
  std::string_view host;
  std::string_view port;
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (host.empty() || port.empty()) return std::nullopt;
  return std::pair{std::string(host), std::string(port)};
}

AddressFamily family_of(const quic::SocketAddress& address) {
  return address.family == quic::SocketAddress::Family::V4 || address.is_v4_mapped() ? AddressFamily::V4
                                                                                     : AddressFamily::V6;
}

std::optional<std::array<uint8_t, 4>> nat64_embedded_ipv4(const std::array<uint8_t, 16>& ipv6,
                                                          std::span<const Nat64Prefix> prefixes) {
  const auto carries = [&](const Nat64Prefix& prefix) {
    return std::equal(prefix.begin(), prefix.end(), ipv6.begin());
  };
  if (!carries(kWellKnownNat64) && std::ranges::none_of(prefixes, carries)) return std::nullopt;
  return last_four(ipv6);
}

quic::SocketAddress synthesize_nat64(const quic::SocketAddress& ipv4, const std::optional<Nat64Prefix>& prefix) {
  std::array<uint8_t, 16> ip{};
  std::ranges::copy(prefix.value_or(kWellKnownNat64), ip.begin());
  std::copy_n(ipv4.ip.begin(), 4, ip.begin() + 12);
  return quic::SocketAddress::v6(ip, ipv4.port);
}

Result<quic::SocketAddress> pick_relay_address(std::string_view endpoint,
                                               std::span<const quic::SocketAddress> addresses,
                                               std::optional<AddressFamily> relay_family,
                                               std::span<const Nat64Prefix> prefixes) {
  if (addresses.empty()) return fail("relay endpoint {} resolved to no addresses", endpoint);
  if (!relay_family) return addresses.front().unmapped();
  for (const auto& address : addresses) {
    if (family_of(address) == *relay_family) return address.unmapped();
  }
  if (*relay_family == AddressFamily::V4) {
    for (const auto& address : addresses) {
      if (address.family == quic::SocketAddress::Family::V6 && nat64_embedded_ipv4(address.ip, prefixes)) {
        return address;
      }
    }
  }
  return fail(no_relay_address_in_family(std::string(endpoint), *relay_family));
}

Task<std::vector<Nat64Prefix>> discover_nat64_prefix() {
  auto answers = co_await within(kNat64DiscoveryLimit, resolve(kNat64DiscoveryName, "0"));
  std::vector<Nat64Prefix> prefixes;
  if (!answers || !*answers) co_return prefixes;
  for (const auto& address : **answers) {
    if (address.family != quic::SocketAddress::Family::V6) continue;
    const auto tail = last_four(address.ip);
    if (tail != std::array<uint8_t, 4>{192, 0, 0, 170} && tail != std::array<uint8_t, 4>{192, 0, 0, 171}) continue;
    Nat64Prefix prefix;
    std::copy_n(address.ip.begin(), prefix.size(), prefix.begin());
    if (std::ranges::find(prefixes, prefix) == prefixes.end()) prefixes.push_back(prefix);
  }
  co_return prefixes;
}

Task<Result<ResolvedRelay>> resolve_relay_endpoint(std::string endpoint, std::optional<AddressFamily> relay_family) {
  const auto split = split_host_port(endpoint);
  if (!split) co_return fail("relay endpoint {} is not host:port", endpoint);
  const auto& [host, port] = *split;
  if (asio::error_code error; asio::ip::make_address(host, error), !error) {
    co_return co_await resolve_literal(endpoint, relay_family);
  }
  co_return co_await resolve_name(endpoint, host, port, relay_family);
}

Task<Result<RelaySession>> connect_relay(Executor executor, const crypto::TrustRoots& roots, RelayDial dial,
                                         quic::TransportTuning settings) {
  CO_TRY_ASSIGN(const auto relay, co_await resolve_relay_endpoint(dial.endpoint, dial.relay_family));
  co_return co_await open_session(std::move(executor), roots, dial, relay, settings);
}

}  // namespace tavrel::relay

#include "stream/session/direct_path_plan.hpp"

#include <algorithm>

#include "common/base/log.hpp"
#include "stream/paths/direct_path_state.hpp"
#include "transport/netinfo/local_route.hpp"
#include "transport/quic/transport_settings.hpp"
#include "transport/quic/transport_tuning.hpp"

namespace tavrel::session {
namespace {

constexpr log::Target kConnectLog{"vesk_session::connect"};
constexpr log::Target kPunchLog{"vesk_media::punch"};
constexpr std::string_view kMediaAlpn = "tavrel-media/1";

void offer(std::vector<netinfo::Candidate>& list, netinfo::CandidateKind kind, const quic::SocketAddress& address) {
  const netinfo::Candidate candidate{.kind = kind, .addr = address.unmapped()};
  if (!netinfo::is_usable(candidate.addr)) return;
  if (std::ranges::find(list, candidate.addr, &netinfo::Candidate::addr) != list.end()) return;
  list.push_back(candidate);
}

}  // namespace

RelaySessionFacts clone_connection_state(const relay::RelaySession& relay) {
  return {.datagrams = relay.datagrams,
          .reflexive = relay.reflexive,
          .stun_port = relay.stun_port,
          .nat_type = relay.nat ? std::optional(relay.nat->mapping) : std::nullopt};
}

std::vector<netinfo::Candidate> host_candidates(const std::optional<quic::SocketAddress>& reflexive,
                                                const std::optional<quic::SocketAddress>& local_towards_relay,
                                                uint16_t media_port, bool offer_local) {
  std::vector<netinfo::Candidate> list;
  if (offer_local && local_towards_relay) {
    quic::SocketAddress local = *local_towards_relay;
    local.port = media_port;
    offer(list, netinfo::CandidateKind::Host, local);
  }
  if (reflexive) offer(list, netinfo::CandidateKind::ServerReflexive, *reflexive);
  return list;
}

std::vector<netinfo::Candidate> gather_host_candidates(const relay::RelaySession& relay, bool offer_local) {
  const auto local = offer_local ? netinfo::local_address_towards(relay.connection.remote_address()) : std::nullopt;
  return host_candidates(relay.reflexive, local, relay.endpoint.endpoint.local_address().port, offer_local);
}

DirectPathPlan new_direct_path_plan(std::vector<netinfo::Candidate> candidates,
                                    std::shared_ptr<quic::ProbeSocket> media_socket) {
  DirectPathPlan plan;
  plan.candidates = std::move(candidates);
  plan.media_socket = std::move(media_socket);
  plan.outcomes = std::make_shared<Shared<std::vector<paths::PairOutcome>>>();
  return plan;
}

std::optional<DirectPathTls> direct_path_setup(const broker::NativeHandoff& grant, RelaySessionFacts relay,
                                               const CertificateMaker& make_certificate,
                                               const quic::TransportTuning& settings) {
  if (!grant.host_cert_sha256) return std::nullopt;
  auto configured = [&]() -> Result<DirectPathTls> {
    crypto::ClientIdentity identity = TRY(make_certificate(), "making a client certificate");
    std::string pin = identity.certificate_sha256;
    quic::ClientConfig config = TRY(quic::client_config_with_identity(
        kMediaAlpn, *grant.host_cert_sha256, std::move(identity), quic::shared_transport_config(settings)));
    return DirectPathTls{.client_pin = std::move(pin), .relay = relay, .config = std::move(config)};
  }();
  if (configured) return std::move(*configured);
  kConnectLog.warn(
      "p2p: no client certificate for the direct path, so no direct path is tried; this session stays on the relay",
      {{"error", configured.error()}});
  return std::nullopt;
}

DirectPathPlan attach_direct_path_tls(DirectPathPlan plan, std::optional<DirectPathTls> tls) {
  const bool present = tls.has_value();
  plan.tls = std::move(tls);
  plan.punch = present ? std::make_shared<paths::ProbeChannelSlot>() : nullptr;
  plan.direct_slot = present ? std::make_shared<paths::DirectPathSlot>() : nullptr;
  plan.handshake = present ? std::make_shared<paths::HandshakeSlot>() : nullptr;
  return plan;
}

DirectPathPlan direct_path_policy(DirectPathPlan plan, bool allowed) {
  if (allowed) return plan;
  kPunchLog.info("direct path: off for this session by the tenant's policy; nothing is offered or probed");
  return DirectPathPlan{};
}

DirectPathPlan prepare_direct_path(relay::RelaySession& relay, const broker::NativeHandoff& grant,
                                   const SessionSettings& settings) {
  auto candidates = gather_host_candidates(relay, grant.p2p && grant.p2p_local);
  auto plan = new_direct_path_plan(std::move(candidates), relay.endpoint.probe_socket);
  // The NAT check is over: the punch reads the socket's probes from now on, and dials from its endpoint.
  plan.media_endpoint = relay.endpoint.endpoint;
  plan.probes = std::move(relay.endpoint.probe_receiver);
  auto tls =
      direct_path_setup(grant, clone_connection_state(relay), crypto::make_client_certificate, settings.transport);
  plan = attach_direct_path_tls(std::move(plan), std::move(tls));
  plan.moves_enabled = settings.p2p_media;
  return direct_path_policy(std::move(plan), grant.p2p);
}

}  // namespace tavrel::session

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/time.hpp"
#include "common/crypto/client_identity.hpp"
#include "transport/broker/control_messages.hpp"
#include "transport/nat/nat_mapping.hpp"
#include "transport/netinfo/candidate.hpp"
#include "transport/quic/client_config.hpp"
#include "transport/quic/endpoint.hpp"
#include "transport/quic/probe_socket.hpp"
#include "transport/relay/relay_client.hpp"

// What a relayed session needs for a later move to a direct path: the addresses offered to the host, the client
// certificate for the direct connection, and the socket that the punch probes from. Built once per attempt on the
// session task, then owned by the media session.
namespace tavrel::session {

// The relay session's facts that the direct path's TLS set-up keeps: handles to the media socket, not the relay
// connection itself.
struct RelayFacts {
  quic::Endpoint endpoint;
  std::shared_ptr<quic::ProbeSocket> probe_socket;
  quic::SocketAddress relay_address;
  quic::SocketAddress local_address;  // the media socket's own
  std::optional<quic::SocketAddress> reflexive;
  std::optional<uint16_t> stun_port;
  std::optional<nat::NatMapping> nat;
};

RelayFacts clone_connection_state(const relay::RelaySession& relay);

struct DirectPathTls {
  std::string client_pin;  // our certificate's SHA-256 as lower-case hex; the greeting sends it
  RelayFacts relay;
  quic::ClientConfig config;  // presents our certificate, accepts only the host's pinned one
};

// The media socket: where the punch's probes leave from, beside the relay connection.
struct MediaSocket {
  quic::Endpoint endpoint;
  std::shared_ptr<quic::ProbeSocket> probe_socket;
};

struct DirectPathPlan {
  std::vector<netinfo::Candidate> candidates;
  std::optional<DirectPathTls> tls;
  std::optional<Duration> initial_redial_delay;
  std::optional<MediaSocket> media_socket;

  // The direct route's plan: it is on a direct path already, so nothing is offered.
  static DirectPathPlan empty() { return {}; }
  bool is_empty() const { return candidates.empty() && !tls && !media_socket; }
};

// Where the relay saw us, and with `offer_local` the address we reach the relay from on the media socket's port.
// Unusable addresses are left out, and an address is offered once.
std::vector<netinfo::Candidate> host_candidates(const std::optional<quic::SocketAddress>& reflexive,
                                                const std::optional<quic::SocketAddress>& local_towards_relay,
                                                uint16_t media_port, bool offer_local);
std::vector<netinfo::Candidate> gather_host_candidates(const relay::RelaySession& relay, bool offer_local);

DirectPathPlan new_direct_path_plan(std::vector<netinfo::Candidate> candidates,
                                    std::optional<MediaSocket> media_socket);

using CertificateMaker = std::function<Result<crypto::ClientIdentity>()>;

// Our certificate for the direct path, when the grant pins the host's; none, with a warning, when it cannot be made.
std::optional<DirectPathTls> direct_path_setup(const broker::NativeHandoff& grant, RelayFacts relay,
                                               const CertificateMaker& make_certificate);

DirectPathPlan attach_direct_path_tls(DirectPathPlan plan, std::optional<DirectPathTls> tls);

// The tenant may forbid the direct path: then nothing of the plan survives.
DirectPathPlan direct_path_policy(DirectPathPlan plan, bool allowed);

// The steps above, in their order, for one relayed attempt.
DirectPathPlan prepare_direct_path(const relay::RelaySession& relay, const broker::NativeHandoff& grant);

}  // namespace tavrel::session

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/time.hpp"
#include "common/crypto/client_identity.hpp"
#include "stream/paths/direct_path_plan.hpp"
#include "stream/session/session_settings.hpp"
#include "transport/broker/control_messages.hpp"
#include "transport/netinfo/candidate.hpp"
#include "transport/quic/client_config.hpp"
#include "transport/quic/probe_socket.hpp"
#include "transport/quic/transport_tuning.hpp"
#include "transport/relay/relay_client.hpp"

// What a relayed session needs for a later move to a direct path: the addresses offered to the host, the client
// certificate for the direct connection, and the socket that the punch probes from. Built once per attempt on the
// session task, then owned by the media session.
namespace tavrel::session {

using paths::DirectPathPlan;
using paths::DirectPathTls;
using paths::RelaySessionFacts;

// What the relay's Ready and its NAT check said, for the media session and the direct path's TLS set-up.
RelaySessionFacts clone_connection_state(const relay::RelaySession& relay);

// Where the relay saw us, and with `offer_local` the address we reach the relay from on the media socket's port.
// Unusable addresses are left out, and an address is offered once.
std::vector<netinfo::Candidate> host_candidates(const std::optional<quic::SocketAddress>& reflexive,
                                                const std::optional<quic::SocketAddress>& local_towards_relay,
                                                uint16_t media_port, bool offer_local);
std::vector<netinfo::Candidate> gather_host_candidates(const relay::RelaySession& relay, bool offer_local);

// With a fresh, empty outcome list and nothing else.
DirectPathPlan new_direct_path_plan(std::vector<netinfo::Candidate> candidates,
                                    std::shared_ptr<quic::ProbeSocket> media_socket);

using CertificateMaker = std::function<Result<crypto::ClientIdentity>()>;

// Our certificate for the direct path, when the grant pins the host's; none, with a warning, when it cannot be made.
std::optional<DirectPathTls> direct_path_setup(const broker::NativeHandoff& grant, RelaySessionFacts relay,
                                               const CertificateMaker& make_certificate,
                                               const quic::TransportTuning& settings);

// With TLS the plan also gets a fresh punch state and an empty direct-path slot; without, neither.
DirectPathPlan attach_direct_path_tls(DirectPathPlan plan, std::optional<DirectPathTls> tls);

// The tenant may forbid the direct path: then nothing of the plan survives.
DirectPathPlan direct_path_policy(DirectPathPlan plan, bool allowed);

// The steps above, in their order, for one relayed attempt; TAVREL_P2P_MEDIA may keep the media on the relay.
DirectPathPlan prepare_direct_path(relay::RelaySession& relay, const broker::NativeHandoff& grant,
                                   const SessionSettings& settings);

}  // namespace tavrel::session

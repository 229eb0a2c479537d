#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/base/shared.hpp"
#include "common/base/time.hpp"
#include "transport/nat/nat_mapping.hpp"
#include "transport/nat/probe_state.hpp"
#include "transport/netinfo/candidate.hpp"
#include "transport/quic/client_config.hpp"
#include "transport/quic/connection.hpp"
#include "transport/quic/endpoint.hpp"
#include "transport/quic/probe_socket.hpp"
#include "transport/quic/socket_address.hpp"

// What a relayed session needs for a later move of its media to a direct path, prepared once per attempt by session
// set-up and owned by the media session from then on.
namespace tavrel::paths {

// What the relay's Ready and its NAT check told session set-up, as the media session receives it.
struct RelaySessionFacts {
  bool datagrams = false;  // the relay forwards datagrams
  std::optional<quic::SocketAddress> reflexive;
  std::optional<uint16_t> stun_port;
  std::optional<nat::NatType> nat_type;  // absent when the relay saw no reflexive address
};

using nat::PairOutcome;

// How the first attempt's handshake over the punched path went, without the connection.
struct HandshakeOutcome {
  std::optional<std::string> error;  // present when no connection came about
  std::optional<uint32_t> handshake_ms;
  std::optional<uint32_t> rtt_ms;  // the connection's estimate at completion
  quic::SocketAddress addr;
  bool completed = false;
};

// The probe channel between punches, and the direct connection the media last moved to. Shared between the session
// and its direct-path tasks, each held only to take or put its value.
using ProbeChannelSlot = Shared<std::optional<quic::ProbeReceiver>>;
using DirectPathSlot = Shared<std::optional<quic::Connection>>;
using HandshakeSlot = Shared<std::optional<HandshakeOutcome>>;

struct DirectPathTls {
  std::string client_pin;  // SHA-256 of this computer's certificate for the direct path, lower-case hex
  RelaySessionFacts relay;
  quic::ClientConfig config;  // "tavrel-media/1", that certificate, and only the host's pinned one accepted
};

// The empty plan (the direct route, or a tenant that forbids a direct path) offers and tries nothing.
struct DirectPathPlan {
  std::vector<netinfo::Candidate> candidates;
  std::optional<DirectPathTls> tls;
  std::optional<Duration> initial_redial_delay;     // 15 s when absent
  std::shared_ptr<quic::ProbeSocket> media_socket;  // the relay connection's socket, which the punch probes from
  std::optional<quic::Endpoint> media_endpoint;     // on that socket: the direct connection is dialled from it
  std::optional<quic::ProbeReceiver> probes;        // that socket's probe datagrams, once the NAT check is done
  std::shared_ptr<Shared<std::vector<PairOutcome>>> outcomes;
  std::shared_ptr<ProbeChannelSlot> punch;      // present exactly when tls is
  std::shared_ptr<DirectPathSlot> direct_slot;  // present exactly when tls is
  std::shared_ptr<HandshakeSlot> handshake;     // present exactly when tls is
  uint64_t counter = 0;
  std::optional<uint8_t> choice;
  bool moves_enabled = true;  // false: the media stays on the relay whatever the direct path offers
};

}  // namespace tavrel::paths

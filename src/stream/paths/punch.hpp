#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/shared.hpp"
#include "stream/paths/direct_path_plan.hpp"
#include "transport/async/task.hpp"
#include "transport/nat/probe_state.hpp"
#include "transport/quic/client_config.hpp"
#include "transport/quic/connection.hpp"
#include "transport/quic/endpoint.hpp"
#include "transport/quic/probe_socket.hpp"

// The hole punch: STUN checks sent raw on the media socket at every candidate pair while the peer does the same,
// and the QUIC handshake over the pair that answered, from the same socket so that the same NAT mapping serves both.
// On the session's runtime, inside the task that calls them.
namespace tavrel::paths {

using OutcomeList = Shared<std::vector<PairOutcome>>;

// The probe channel: raw sends on the media socket, and the probe datagrams that it splits off QUIC.
struct ProbeChannel {
  std::shared_ptr<quic::ProbeSocket> socket;
  quic::ProbeReceiver receiver;
};

struct PunchInputs {
  std::vector<netinfo::CandidatePair> pairs;
  Bytes key;                              // the media token's bytes: both ends hold it
  std::string peer = "host";              // for the log
  std::shared_ptr<OutcomeList> outcomes;  // overwritten with the current outcomes; may be absent
};

inline constexpr uint64_t kPunchWindowMs = 4'000;

// About four seconds, whatever answers, unless the probe channel closes. Never fails.
Task<std::vector<PairOutcome>> punch(PunchInputs inputs, ProbeChannel& channel);

// Encodes and sends one message raw; a failed send is logged and told, never raised.
bool send_probe(quic::ProbeSocket& socket, const quic::SocketAddress& to, const nat::StunMessage& message,
                ByteView key);

void publish_outcomes(OutcomeList* list, std::vector<PairOutcome> outcomes);
std::optional<quic::ProbeReceiver> take_probe_channel(ProbeChannelSlot& slot);
void return_probe_channel(ProbeChannelSlot& slot, quic::ProbeReceiver receiver);

// The endpoint on the media socket and the configuration that presents our certificate and accepts only the host's
// pinned one.
struct DirectDialer {
  quic::Endpoint endpoint;
  std::shared_ptr<const quic::ClientConfig> config;
};

struct Handshake {
  HandshakeOutcome outcome;
  std::optional<quic::Connection> connection;  // present exactly when completed
};

inline constexpr Duration kHandshakeLimit = 3s;

// Dials the remote address from the media socket, within three seconds, and logs how it went.
Task<Handshake> punch_handshake(DirectDialer dialer, quic::SocketAddress remote, std::string peer);

// The smaller of the two, or the probe's alone when the connection has no estimate.
uint32_t best_rtt_ms(uint32_t probe_rtt_ms, std::optional<uint32_t> connection_rtt_ms);

}  // namespace tavrel::paths

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "stream/paths/punch.hpp"
#include "transport/async/channel.hpp"

// The session's first try at a direct path: punch, give the probe channel back for later redials, shake hands over
// the first pair that answered, and hand a working connection to the loop, which decides whether the media moves.
namespace tavrel::paths {

// What the session keeps from its first direct attempt, copied into every redial.
struct DirectPathContext {
  std::vector<netinfo::CandidatePair> pairs;
  Bytes key;                           // the media token's bytes
  std::optional<DirectDialer> dialer;  // none: punch, but never dial
  std::shared_ptr<quic::ProbeSocket> socket;
  std::shared_ptr<ProbeChannelSlot> probe_slot;
};

// A working direct connection and its round trip.
struct DirectConnection {
  quic::Connection connection;
  uint32_t rtt_ms = 0;
};

struct AttemptSlots {
  std::shared_ptr<OutcomeList> outcomes;                                // the pairs' results
  std::shared_ptr<HandshakeSlot> handshake;                             // may be absent
  std::shared_ptr<Shared<std::optional<quic::Connection>>> connection;  // without it nothing is sent
};

// The pair to dial: the first that answered, in table order.
std::optional<PairOutcome> chosen_pair(const std::vector<PairOutcome>& outcomes);

// At most one punch and one handshake, and at most one message to the loop. Dropped during the punch, the lent
// probe channel goes with it and later redials find the slot empty.
Task<void> direct_path_attempt(DirectPathContext context, quic::ProbeReceiver probes, AttemptSlots slots,
                               Sender<DirectConnection> to_loop);

}  // namespace tavrel::paths

#pragma once

#include <memory>
#include <string_view>

#include "common/crypto/trust_roots.hpp"
#include "transport/quic/endpoint.hpp"
#include "transport/quic/probe_socket.hpp"

namespace tavrel::quic {

// An endpoint whose UDP port also carries STUN: the relay's NAT check and the hole punch send their datagrams from
// it with send_raw_datagram and read the answers from `probe_receiver`. No connection dialled from it lets the peer
// grease the QUIC fixed bit, which keeps QUIC's first bytes out of the probes' range. On its executor only.
struct ProbingEndpoint {
  Endpoint endpoint;
  std::shared_ptr<ProbeSocket> probe_socket;
  ProbeReceiver probe_receiver;
};

// On a fresh UDP socket of the family that reaches `peer` (IPv4 for an IPv4-mapped one), checking servers by name
// against the deployment's roots by default.
Result<ProbingEndpoint> probing_endpoint(Executor executor, std::string_view alpn, const crypto::TrustRoots& roots,
                                         const SocketAddress& peer, const TransportTuning& settings);

// The general form: a UDP socket bound to `bind` and tuned from the settings, under a probe socket.
Result<ProbingEndpoint> make_probing_endpoint(Executor executor, ClientConfig config, const SocketAddress& bind,
                                              const TransportTuning& settings);

}  // namespace tavrel::quic

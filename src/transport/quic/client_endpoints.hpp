#pragma once

#include <string_view>

#include "common/crypto/trust_roots.hpp"
#include "transport/quic/endpoint.hpp"

// The endpoints that the viewer dials from, each on a fresh UDP socket of its own.
namespace tavrel::quic {

// Checks servers by name against the deployment's roots: the broker, and a host granted without a pin.
Result<Endpoint> endpoint_with_roots(Executor executor, std::string_view alpn,
                                     const std::optional<std::string>& deployment_file,
                                     std::span<const Bytes> registered, const SocketAddress& bind,
                                     const TransportTuning& settings);
Result<Endpoint> create_endpoint(Executor executor, std::string_view alpn, const crypto::TrustRoots& roots,
                                 const SocketAddress& bind, const TransportTuning& settings);
// IPv4, whatever the peer will be.
Result<Endpoint> client_endpoint(Executor executor, std::string_view alpn, const crypto::TrustRoots& roots,
                                 const TransportTuning& settings);
// Accepts exactly the host certificate whose SHA-256 the grant pins. IPv4.
Result<Endpoint> pinned_client_endpoint(Executor executor, std::string_view alpn, std::string_view pin,
                                        const TransportTuning& settings);

}  // namespace tavrel::quic

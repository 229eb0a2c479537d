#include "transport/quic/probing_endpoint.hpp"

#include "transport/quic/udp_socket.hpp"

namespace tavrel::quic {

Result<ProbingEndpoint> probing_endpoint(Executor executor, std::string_view alpn, const crypto::TrustRoots& roots,
                                         const SocketAddress& peer, const TransportTuning& settings) {
  const auto source = TRY(roots.deployment_root_source());
  auto config = TRY(roots_client_config(alpn, source.file, source.registered, settings));
  return make_probing_endpoint(std::move(executor), std::move(config), bind_address_for(peer), settings);
}

Result<ProbingEndpoint> make_probing_endpoint(Executor executor, ClientConfig config, const SocketAddress& bind,
                                              const TransportTuning& settings) {
  auto udp = TRY(UdpSocket::open(executor, bind, false, settings));
  auto [probe_socket, probe_receiver] = ProbeSocket::create(std::move(udp));
  config.grease_quic_bit = false;
  auto endpoint = Endpoint::over(std::move(executor), probe_socket, std::move(config));
  return ProbingEndpoint{.endpoint = std::move(endpoint),
                         .probe_socket = std::move(probe_socket),
                         .probe_receiver = std::move(probe_receiver)};
}

}  // namespace tavrel::quic

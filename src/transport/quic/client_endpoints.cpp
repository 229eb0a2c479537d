#include "transport/quic/client_endpoints.hpp"

namespace tavrel::quic {

Result<Endpoint> endpoint_with_roots(Executor executor, std::string_view alpn,
                                     const std::optional<std::string>& deployment_file,
                                     std::span<const Bytes> registered, const SocketAddress& bind,
                                     const TransportTuning& settings) {
  auto config = TRY(roots_client_config(alpn, deployment_file, registered, settings));
  return make_endpoint(std::move(executor), std::move(config), bind, settings);
}

Result<Endpoint> create_endpoint(Executor executor, std::string_view alpn, const crypto::TrustRoots& roots,
                                 const SocketAddress& bind, const TransportTuning& settings) {
  const auto source = TRY(roots.deployment_root_source());
  return endpoint_with_roots(std::move(executor), alpn, source.file, source.registered, bind, settings);
}

Result<Endpoint> client_endpoint(Executor executor, std::string_view alpn, const crypto::TrustRoots& roots,
                                 const TransportTuning& settings) {
  return create_endpoint(std::move(executor), alpn, roots, SocketAddress::unspecified(SocketAddress::Family::V4),
                         settings);
}

Result<Endpoint> pinned_client_endpoint(Executor executor, std::string_view alpn, std::string_view pin,
                                        const TransportTuning& settings) {
  auto config = TRY(client_config(alpn, pin, shared_transport_config(settings)));
  return make_endpoint(std::move(executor), std::move(config), SocketAddress::unspecified(SocketAddress::Family::V4),
                       settings);
}

}  // namespace tavrel::quic

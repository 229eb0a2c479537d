#include "transport/quic/client_config.hpp"

namespace tavrel::quic {

Result<ClientConfig> client_config(std::string_view id, std::string_view pin,
                                   std::shared_ptr<const TransportSettings> transport) {
  return ClientConfig{.alpn = alpn_list(id),
                      .server_check = std::make_shared<crypto::PinnedServerCert>(normalize_pin(pin)),
                      .transport = std::move(transport)};
}

Result<ClientConfig> client_config_with_identity(std::string_view id, std::string_view pin,
                                                 crypto::ClientIdentity identity,
                                                 std::shared_ptr<const TransportSettings> transport) {
  auto config = TRY(client_config(id, pin, std::move(transport)));
  config.identity = std::move(identity);
  return config;
}

Result<ClientConfig> relay_client_config(std::string_view id, std::vector<Bytes> trust_anchors,
                                         std::optional<crypto::ClientIdentity> identity,
                                         const SettingLookup& settings) {
  auto check = TRY(crypto::RelayServerCert::create(std::move(trust_anchors)));
  return ClientConfig{.alpn = alpn_list(id),
                      .server_check = std::make_shared<crypto::RelayServerCert>(std::move(check)),
                      .identity = std::move(identity),
                      .transport = shared_transport_config(settings)};
}

Result<ClientConfig> roots_client_config(std::string_view id, std::vector<Bytes> roots, const SettingLookup& settings) {
  if (roots.empty()) return fail("no trust roots found in the supplied PEM");
  return ClientConfig{.alpn = alpn_list(id),
                      .server_check = std::make_shared<crypto::StandardServerCert>(std::move(roots)),
                      .transport = shared_transport_config(settings)};
}

}  // namespace tavrel::quic

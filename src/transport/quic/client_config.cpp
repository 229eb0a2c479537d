#include "transport/quic/client_config.hpp"

#include "common/crypto/pem.hpp"

namespace tavrel::quic {
namespace {

// A root that the store cannot take, found one at a time so that the error says which list it came from.
Result<> usable_root(const Bytes& root, std::string_view step) {
  TRY(crypto::StandardServerCert::create(std::span(&root, 1)), std::string(step));
  return {};
}

}  // namespace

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

Result<ClientConfig> relay_client_config(std::string_view id, std::span<const Bytes> trust_anchors,
                                         std::optional<crypto::ClientIdentity> identity,
                                         const TransportTuning& settings) {
  auto check = TRY(crypto::RelayServerCert::create(trust_anchors));
  return ClientConfig{.alpn = alpn_list(id),
                      .server_check = std::make_shared<crypto::RelayServerCert>(std::move(check)),
                      .identity = std::move(identity),
                      .transport = shared_transport_config(settings)};
}

Result<ClientConfig> relay_config(std::string_view id, const crypto::TrustRoots& roots,
                                  std::optional<crypto::ClientIdentity> identity, const TransportTuning& settings) {
  const auto anchors = TRY(roots.load_trust_roots());
  return relay_client_config(id, anchors, std::move(identity), settings);
}

Result<ClientConfig> roots_client_config(std::string_view id, const std::optional<std::string>& deployment_file,
                                         std::span<const Bytes> registered, const TransportTuning& settings) {
  std::vector<Bytes> roots;
  if (deployment_file) {
    for (auto& block : crypto::pem_blocks(*deployment_file)) {
      if (block.label != "CERTIFICATE") continue;
      if (!block.data) return fail(Error("the block is not base64").context("parsing a trust root"));
      TRY(usable_root(*block.data, "adding a trust root"));
      roots.push_back(std::move(*block.data));
    }
  }
  for (const auto& root : registered) {
    TRY(usable_root(root, "adding a registered trust root"));
    roots.push_back(root);
  }
  if (roots.empty()) return fail("no trust roots found in the supplied PEM");
  auto check = TRY(crypto::StandardServerCert::create(roots));
  return ClientConfig{.alpn = alpn_list(id),
                      .server_check = std::make_shared<crypto::StandardServerCert>(std::move(check)),
                      .transport = shared_transport_config(settings)};
}

}  // namespace tavrel::quic

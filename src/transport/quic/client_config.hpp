#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.hpp"
#include "common/crypto/client_identity.hpp"
#include "common/crypto/server_check.hpp"
#include "common/crypto/trust_roots.hpp"
#include "transport/quic/transport_settings.hpp"

namespace tavrel::quic {

// Everything a dialled connection is made with. Immutable once built; connections on one endpoint share it.
struct ClientConfig {
  std::vector<std::string> alpn;
  std::shared_ptr<const crypto::ServerCheck> server_check;
  std::optional<crypto::ClientIdentity> identity;
  std::shared_ptr<const TransportSettings> transport;
  // Whether the peer may grease the QUIC fixed bit. An endpoint that shares its socket with STUN must say no, so
  // that every QUIC packet's first byte stays at 0x40 or above.
  bool grease_quic_bit = true;
};

// The configuration a host is dialled with when its grant pins its certificate, with or without our certificate.
Result<ClientConfig> client_config(std::string_view id, std::string_view pin,
                                   std::shared_ptr<const TransportSettings> transport);
Result<ClientConfig> client_config_with_identity(std::string_view id, std::string_view pin,
                                                 crypto::ClientIdentity identity,
                                                 std::shared_ptr<const TransportSettings> transport);
// A relay, checked by name against the trust anchors and for the relay purpose.
Result<ClientConfig> relay_client_config(std::string_view id, std::span<const Bytes> trust_anchors,
                                         std::optional<crypto::ClientIdentity> identity,
                                         const TransportTuning& settings);
Result<ClientConfig> relay_config(std::string_view id, const crypto::TrustRoots& roots,
                                  std::optional<crypto::ClientIdentity> identity, const TransportTuning& settings);

// The broker, and a host granted without a pin: by name against the deployment root file's certificates and the
// registered ones. No client certificate.
Result<ClientConfig> roots_client_config(std::string_view id, const std::optional<std::string>& deployment_file,
                                         std::span<const Bytes> registered, const TransportTuning& settings);

}  // namespace tavrel::quic

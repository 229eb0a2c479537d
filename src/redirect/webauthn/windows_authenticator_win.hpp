#pragma once

#include "redirect/webauthn/security_key_worker.hpp"

namespace tavrel::webauthn {

// This computer's authenticators through the Windows WebAuthn API, so that Windows itself asks the person for a
// security key, Windows Hello or a phone. Stateless: each call loads what it needs and frees what Windows returns.
class WindowsAuthenticator final : public PlatformAuthenticator {
 public:
  Checked<std::string> perform(const ParsedRequest& request, const std::function<bool()>& cancelled) override;
  std::string hint() const override;
};

}  // namespace tavrel::webauthn

// The native build has no Windows WebAuthn API: every call is refused as on a Windows without it.
#include "redirect/webauthn/security_key_lane.hpp"

namespace tavrel::webauthn {
namespace {

class NoAuthenticator final : public PlatformAuthenticator {
 public:
  Checked<std::string> perform(const ParsedRequest&, const std::function<bool()>&) override {
    return std::unexpected(DomError{"NotSupportedError", "this computer has no Windows WebAuthn API"});
  }
  std::string hint() const override { return "This computer has no authenticators."; }
};

}  // namespace

std::shared_ptr<PlatformAuthenticator> this_computers_authenticator() { return std::make_shared<NoAuthenticator>(); }

}  // namespace tavrel::webauthn

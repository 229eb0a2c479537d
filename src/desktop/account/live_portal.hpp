#pragma once

#include <memory>

#include "desktop/account/portal.hpp"
#include "desktop/portal/browser_sign_in.hpp"
#include "desktop/portal/https.hpp"

namespace tavrel::account {

// The portal over HTTPS, kept sign-ins in Credential Manager and device keys in the computer's key storage. It holds
// nothing of its own but the HTTPS client and the way to the browser, which any thread may use.
class LivePortal final : public Portal {
 public:
  // `browser` is how the sign-in page reaches the person: the system's browser in the program.
  LivePortal(std::shared_ptr<const portal::HttpsClient> https, portal::BrowserSide browser)
      : https_(std::move(https)), browser_(std::move(browser)) {}

  Result<portal::Session> sign_in(const std::string& origin, const portal::Pkce& pkce, CancelFlag cancel, bool keep,
                                  const std::optional<std::string>& login_hint) override;
  portal::Ended<std::vector<portal::Desktop>> hosts(const portal::Session& session) override;
  portal::Ended<portal::ConnectOutcome> connect(const portal::Session& session, std::string_view desktop_id) override;
  portal::Ended<portal::Session> renew(const portal::Session& session) override;
  void end_session(const portal::Session& session, EndReason reason) override;
  std::optional<portal::KeptSignIn> kept_sign_in() override { return std::nullopt; }
  portal::Ended<portal::Session> refresh(const portal::KeptSignIn& kept) override;
  void keep(const portal::Session& session) override;
  void forget_device_key(const std::optional<std::string>& device_key) override;
  void remove_kept(const std::optional<std::string>& device_key) override;

 private:
  std::shared_ptr<const portal::HttpsClient> https_;
  portal::BrowserSide browser_;
};

// A new LivePortal over the system's HTTPS, for each account the window makes. Windows only.
std::shared_ptr<Portal> live_portal();

}  // namespace tavrel::account

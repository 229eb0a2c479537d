#pragma once

#include <memory>

#include "desktop/account/portal.hpp"
#include "desktop/portal/browser_sign_in.hpp"
#include "desktop/portal/device_key.hpp"
#include "desktop/portal/https.hpp"

namespace tavrel::account {

// The portal over HTTPS, kept sign-ins in Credential Manager and device keys in the computer's key storage, or in
// the process's memory keys. It holds nothing of its own but the HTTPS client, the way to the browser and the memory
// keys it shares, which any thread may use.
class LivePortal final : public Portal {
 public:
  // `browser` is how the sign-in page reaches the person: the system's browser in the program. `keys` are the
  // process's, shared by every account's portal.
  LivePortal(std::shared_ptr<const portal::HttpsClient> https, portal::BrowserSide browser,
             std::shared_ptr<portal::device_key::MemoryKeys> keys)
      : https_(std::move(https)), browser_(std::move(browser)), keys_(std::move(keys)) {}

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
  std::shared_ptr<portal::device_key::MemoryKeys> keys_;
};

// A new LivePortal over the system's HTTPS with the process's memory keys, for each account the window makes.
// Windows only.
std::shared_ptr<Portal> live_portal(std::shared_ptr<portal::device_key::MemoryKeys> keys);

}  // namespace tavrel::account

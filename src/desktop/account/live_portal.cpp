#include "desktop/account/live_portal.hpp"

#include "common/base/log.hpp"
#include "desktop/account/vault.hpp"
#include "desktop/portal/device_key.hpp"
#include "desktop/portal/portal_calls.hpp"

namespace tavrel::account {
namespace {

constexpr log::Target kLog{"tavrel::account"};

void delete_stored(const portal::Session& session) {
  vault::delete_credential(vault::target_name(session.portal, session.tenant, session.subject));
}

}  // namespace

Result<portal::Session> LivePortal::sign_in(const std::string& origin, const portal::Pkce& pkce, CancelFlag cancel,
                                            bool keep, const std::optional<std::string>& login_hint) {
  return portal::browser_sign_in(origin, pkce, *cancel, keep, login_hint, *https_, browser_, *keys_);
}

portal::Ended<std::vector<portal::Desktop>> LivePortal::hosts(const portal::Session& session) {
  return portal::hosts(session, *https_, *keys_);
}

portal::Ended<portal::ConnectOutcome> LivePortal::connect(const portal::Session& session, std::string_view desktop_id) {
  return portal::connect(session, desktop_id, *https_, *keys_);
}

portal::Ended<portal::Session> LivePortal::renew(const portal::Session& session) {
  return portal::renew(session, *https_, *keys_);
}

void LivePortal::end_session(const portal::Session& session, EndReason reason) {
  const auto ended = portal::sign_out(session, reason == EndReason::Closing, *https_, *keys_);
  if (!ended) {
    const std::string why = ended.error().chain();
    kLog.info("sign-in: could not end the session at the portal; it runs out within its hour",
              {{"portal", session.portal}, {"why", why}});
  }
}

portal::Ended<portal::Session> LivePortal::refresh(const portal::KeptSignIn& kept) {
  return portal::refresh(kept, *https_, *keys_);
}

// A session that cannot be kept only loses what was stored for its login: its device key still proves its requests,
// and goes when the sign-in ends.
void LivePortal::keep(const portal::Session& session) {
  const auto kept = portal::KeptSignIn::from_session(session);
  if (!kept) return delete_stored(session);
  const auto stored = vault::store_kept(*kept);
  if (stored) {
    kLog.info("sign-in: kept for the next time Tavrel opens", {{"portal", session.portal}});
    return;
  }
  delete_stored(session);
  const std::string why = stored.error().chain();
  kLog.warn("sign-in: could not be kept; Tavrel will ask to sign in after it closes", {{"why", why}});
}

void LivePortal::forget_device_key(const std::optional<std::string>& device_key) {
  if (!device_key) return;
  vault::remove_kept(*device_key);
  portal::device_key::discard(*keys_, *device_key);
}

void LivePortal::remove_kept(const std::optional<std::string>& device_key) {
  if (device_key) vault::remove_kept(*device_key);
}

}  // namespace tavrel::account

#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.hpp"
#include "desktop/portal/answers.hpp"
#include "desktop/portal/pkce.hpp"
#include "desktop/portal/records.hpp"
#include "desktop/portal/session.hpp"

// All the portal work of an account, so that its logic runs the same against another implementation. Every
// operation may block; accounts call them on worker threads, the keeper on its own, and at close. An implementation
// is shared by those threads.
namespace tavrel::account {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

enum class EndReason { SignedOut = 0, Closing = 1 };

// How texts for the person name a portal: its origin without the leading "https://".
std::string portal_host(std::string_view portal);

class Portal {
 public:
  virtual ~Portal() = default;

  // A browser sign-in; the error is the sentence for the person.
  virtual Result<portal::Session> sign_in(const std::string& origin, const portal::Pkce& pkce, CancelFlag cancel,
                                          bool keep, const std::optional<std::string>& login_hint) = 0;
  virtual portal::Ended<std::vector<portal::Desktop>> hosts(const portal::Session& session) = 0;
  virtual portal::Ended<portal::ConnectOutcome> connect(const portal::Session& session,
                                                        std::string_view desktop_id) = 0;
  virtual portal::Ended<portal::Session> renew(const portal::Session& session) = 0;
  virtual void end_session(const portal::Session& session, EndReason reason) = 0;
  // A kept sign-in for an account that has none of its own.
  virtual std::optional<portal::KeptSignIn> kept_sign_in() = 0;
  virtual portal::Ended<portal::Session> refresh(const portal::KeptSignIn& kept) = 0;
  // Stores the session for the next start, or removes what was stored for its login when it cannot be kept.
  virtual void keep(const portal::Session& session) = 0;
  // Removes the kept sign-ins made with the key, then the key itself.
  virtual void forget_device_key(const std::optional<std::string>& device_key) = 0;
  // Removes the kept sign-ins made with the key; the key stays.
  virtual void remove_kept(const std::optional<std::string>& device_key) = 0;
};

}  // namespace tavrel::account

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <variant>

#include "common/base/channel.hpp"
#include "common/base/ms_stamp.hpp"
#include "common/base/time.hpp"
#include "desktop/account/portal.hpp"
#include "desktop/account/sign_in_clock.hpp"
#include "desktop/portal/session.hpp"

// The keeper: one thread per signed-in account that renews its session before the access token runs out, tries
// again with growing pauses when the portal cannot be reached, and reports each new session or the end of the
// sign-in. It shares only its two channels, the portal and the wake-up with the account's thread.
namespace tavrel::account {

using Wake = std::function<void()>;

inline constexpr std::string_view kKeeperThread = "tavrel-sign-in-keeper";

struct KeeperTimings {
  Duration renewal_min_age = 30s;
  Duration retry_base = 15s;
  Duration retry_cap = 120s;
  Duration wake_slice = 15s;  // a changed clock is noticed within this
};

struct Renewed {
  portal::Session session;
};
struct KeeperEnded {
  std::string text;        // for the person, as an error
  bool by_portal = false;  // false: it ran out because the portal could not be reached
};
using KeeperEvent = std::variant<Renewed, KeeperEnded>;

struct RenewTarget {
  bool runs_out = false;  // the access token already lasts to the sign-in's end: nothing to renew
  UnixMs at_unix_ms;
};

// Half-way through the access token's life, and never sooner than `min_age` after it was obtained.
RenewTarget renew_at(const portal::Session& session, Duration min_age);
// 15 s, 30 s, 60 s, then 120 s with the default timings; never after `limit`.
UnixMs retry_at(UnixMs now_unix_ms, uint32_t failures, UnixMs limit_unix_ms, const KeeperTimings& timings);

// The keeper's loop; returns when the sign-in ended, a stop was asked, or the account stopped listening.
void keep_renewed(Portal& portal, portal::Session session, const KeeperTimings& timings, const SignInClock& clock,
                  std::stop_token stop, const Channel<KeeperEvent>::Sender& events, const Wake& wake);

// The account's end of a running keeper. Dropping it stops the keeper, which then ends without a report: a keeper
// that was pausing has ended when the drop returns, so none is still ending as the program does; one in the middle
// of a renewal is left to finish it on its own.
class Keeper {
 public:
  Keeper(Keeper&&) noexcept;
  Keeper& operator=(Keeper&&) noexcept;
  ~Keeper();

  // None when no thread could be started.
  static std::optional<Keeper> start(std::shared_ptr<Portal> portal, portal::Session session, KeeperTimings timings,
                                     std::shared_ptr<const SignInClock> clock, Wake wake);

  std::optional<KeeperEvent> next() { return events_.try_receive(); }

 private:
  struct Thread;
  Keeper(std::unique_ptr<Thread> thread, Channel<KeeperEvent>::Receiver events);

  std::unique_ptr<Thread> thread_;
  Channel<KeeperEvent>::Receiver events_;
};

}  // namespace tavrel::account

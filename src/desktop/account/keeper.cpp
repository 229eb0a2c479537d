#include "desktop/account/keeper.hpp"

#include <algorithm>
#include <format>
#include <future>
#include <limits>
#include <thread>

#include "common/base/detached_thread.hpp"
#include "common/base/log.hpp"
#include "common/base/process.hpp"
#include "common/base/text.hpp"

namespace tavrel::account {
namespace {

constexpr log::Target kLog{"tavrel::account"};
constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();

uint64_t ms_of(Duration span) { return span.count() <= 0 ? 0 : static_cast<uint64_t>(whole_ms(span)); }

// Waits until the target, a slice at a time so that a changed clock is noticed. False when stopped.
bool wait_until(UnixMs target, const KeeperTimings& timings, const SignInClock& clock, std::stop_token stop) {
  for (UnixMs now = clock.unix_ms(); now < target; now = clock.unix_ms()) {
    const Duration left = std::chrono::milliseconds(target.ms_since(now));
    if (clock.pause(stop, std::min(timings.wake_slice, left))) return false;
  }
  return !stop.stop_requested();
}

bool report(const Channel<KeeperEvent>::Sender& events, KeeperEvent event, const Wake& wake) {
  if (!events.send(std::move(event))) return false;
  if (wake) wake();
  return true;
}

}  // namespace

RenewTarget renew_at(const portal::Session& session, Duration min_age) {
  if (session.sign_in_ends_at_unix_ms && session.expires_at_unix_ms >= *session.sign_in_ends_at_unix_ms) {
    return {true, session.expires_at_unix_ms};
  }
  const uint64_t lifetime = session.expires_at_unix_ms.ms_since(session.obtained_at_unix_ms);
  return {false, session.obtained_at_unix_ms.plus_ms(std::max(lifetime / 2, ms_of(min_age)))};
}

UnixMs retry_at(UnixMs now_unix_ms, uint32_t failures, UnixMs limit_unix_ms, const KeeperTimings& timings) {
  const uint32_t doublings = std::min<uint32_t>(failures == 0 ? 0 : failures - 1, 16);
  const uint64_t base = ms_of(timings.retry_base);
  const uint64_t pause = base > (kMost >> doublings) ? kMost : base << doublings;
  return std::min(limit_unix_ms, now_unix_ms.plus_ms(std::min(pause, ms_of(timings.retry_cap))));
}

void keep_renewed(Portal& portal, portal::Session session, const KeeperTimings& timings, const SignInClock& clock,
                  std::stop_token stop, const Channel<KeeperEvent>::Sender& events, const Wake& wake) {
  RenewTarget target = renew_at(session, timings.renewal_min_age);
  uint32_t failures = 0;
  while (wait_until(target.at_unix_ms, timings, clock, stop)) {
    if (target.runs_out) {
      kLog.info("sign-in: reached the end the portal sets for a sign-in; signed out", {{"portal", session.portal}});
      const auto text =
          std::format("Your sign-in to {} has reached the time the portal allows. Sign in again to go on.",
                      portal_host(session.portal));
      report(events, KeeperEnded{text, true}, wake);
      return;
    }
    auto renewed = portal.renew(session);
    if (renewed) {
      failures = 0;
      session = *std::move(renewed);
      target = renew_at(session, timings.renewal_min_age);
      kLog.debug("sign-in: renewed", {{"portal", session.portal}});
      if (!report(events, Renewed{session}, wake)) return;
      continue;
    }
    const portal::SignInEnd& end = renewed.error();
    if (end.kind != portal::SignInEnd::Kind::Other) {
      const std::string_view failed = portal::name_of(end.kind);
      kLog.info("sign-in: the portal will not renew it; signed out", {{"portal", session.portal}, {"failed", failed}});
      report(events, KeeperEnded{end.text(), true}, wake);
      return;
    }
    ++failures;
    const UnixMs now = clock.unix_ms();
    const log::Fields fields{{"portal", session.portal}, {"failures", failures}, {"why", end.other}};
    if (now >= session.expires_at_unix_ms) {
      kLog.warn("sign-in: ran out before it could be renewed", fields);
      const auto text = std::format("Tavrel could not renew its sign-in to {}, and it has run out. Sign in again. ({})",
                                    portal_host(session.portal), end.other);
      report(events, KeeperEnded{text, false}, wake);
      return;
    }
    target = {false, retry_at(now, failures, session.expires_at_unix_ms, timings)};
    kLog.warn("sign-in: could not renew it; trying again", fields);
  }
}

// The keeper's thread, stopped when the account lets go of it.
struct Keeper::Thread {
  // How long a drop waits for a renewal under way before it leaves the thread to end by itself.
  static constexpr Duration kEndWait = 250ms;

  ~Thread() {
    stop.request_stop();
    if (!thread.joinable()) return;
    if (ended.wait_for(kEndWait) == std::future_status::ready) {
      thread.join();
    } else {
      let_end_alone(std::move(thread), kKeeperThread);
    }
  }

  std::stop_source stop;
  std::future<void> ended;  // ready once the loop has returned
  std::thread thread;
};

Keeper::Keeper(std::unique_ptr<Thread> thread, Channel<KeeperEvent>::Receiver events)
    : thread_(std::move(thread)), events_(std::move(events)) {}
Keeper::Keeper(Keeper&&) noexcept = default;
Keeper& Keeper::operator=(Keeper&&) noexcept = default;
Keeper::~Keeper() = default;

std::optional<Keeper> Keeper::start(std::shared_ptr<Portal> portal, portal::Session session, KeeperTimings timings,
                                    std::shared_ptr<const SignInClock> clock, Wake wake) {
  auto running = std::make_unique<Thread>();
  std::promise<void> ended;
  running->ended = ended.get_future();
  auto [sender, receiver] = Channel<KeeperEvent>::open();
  try {
    running->thread =
        std::thread([portal = std::move(portal), session = std::move(session), timings, clock = std::move(clock),
                     stop = running->stop.get_token(), sender = std::move(sender), wake = std::move(wake),
                     ended = std::move(ended)]() mutable {
          name_this_thread(kKeeperThread);
          keep_renewed(*portal, std::move(session), timings, *clock, stop, sender, wake);
          ended.set_value();
        });
  } catch (const std::system_error& error) {
    const std::string_view why = error.what();
    kLog.warn("sign-in: could not start keeping it renewed", {{"error", why}});
    return std::nullopt;
  }
  return Keeper(std::move(running), std::move(receiver));
}

}  // namespace tavrel::account

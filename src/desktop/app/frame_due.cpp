#include "desktop/app/frame_due.hpp"

#include <algorithm>

namespace tavrel::app {

std::optional<Instant> next_frame_due(Instant now, const Pending& pending) {
  std::optional<Duration> soonest = pending.logins_wake;
  const auto consider = [&](bool running, Duration every) {
    if (running) soonest = soonest ? std::min(*soonest, every) : every;
  };
  consider(pending.logins_busy || pending.fetch_running, kBusyLookEvery);
  consider(pending.probe_running, kProbeLookEvery);
  consider(pending.sessions_running, kSessionLookEvery);
  if (!soonest) return std::nullopt;
  return now + std::max(*soonest, Duration::zero());
}

}  // namespace tavrel::app

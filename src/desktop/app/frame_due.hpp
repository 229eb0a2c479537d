#pragma once

#include <optional>

#include "common/base/time.hpp"

// When the window must draw again although nothing woke it: work that reports only when asked (portal calls, root
// fetches, a viewer's exit) is looked at on a schedule while it runs, so that its end is noticed. Plain.
namespace tavrel::app {

struct Pending {
  std::optional<Duration> logins_wake;  // Orgs::next_wake
  bool logins_busy = false;
  bool sessions_running = false;
  bool probe_running = false;
  bool fetch_running = false;
};

inline constexpr Duration kBusyLookEvery = 100ms;
inline constexpr Duration kSessionLookEvery = 500ms;  // as often as a viewer's log is read
inline constexpr Duration kProbeLookEvery = 250ms;

std::optional<Instant> next_frame_due(Instant now, const Pending& pending);

}  // namespace tavrel::app

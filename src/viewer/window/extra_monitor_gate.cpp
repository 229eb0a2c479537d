#include "viewer/window/extra_monitor_gate.hpp"

#include <algorithm>

namespace tavrel::window {
namespace {

constexpr Duration kRetryAfter = std::chrono::seconds(1);

}  // namespace

ExtraMonitorGate::Plan ExtraMonitorGate::plan(std::span<const uint16_t> streamed, std::span<const uint16_t> open,
                                              Instant now) {
  Plan plan;
  if (streamed.size() < 2) return plan;
  size_t windows = open.size();
  for (const uint16_t monitor : streamed) {
    if (monitor == 0 || std::ranges::contains(open, monitor) || closed_.contains(monitor)) continue;
    if (windows >= kMaxExtraWindows) {
      if (warned_.insert(monitor).second) plan.over_limit = monitor;
      break;
    }
    if (auto failed = failed_at_.find(monitor); failed != failed_at_.end() && now - failed->second < kRetryAfter) {
      continue;
    }
    plan.open.push_back(monitor);
    ++windows;
  }
  return plan;
}

bool ExtraMonitorGate::may_show(uint16_t monitor, std::span<const uint16_t> open) const {
  if (monitor == 0 || std::ranges::contains(open, monitor)) return true;
  return !closed_.contains(monitor) && open.size() < kMaxExtraWindows;
}

}  // namespace tavrel::window

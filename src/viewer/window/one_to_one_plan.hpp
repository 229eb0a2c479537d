#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Fullscreen 1:1: every host monitor's window fullscreen on a local display of its own. Both sides are taken left
// to right and, within a column, top to bottom, and paired in that order, so the arrangement looks as it does at
// the host. Plain code.
namespace tavrel::window {

struct HostScreen {
  uint16_t monitor = 0;
  int32_t origin_x = 0;  // in the host's desktop
  int32_t origin_y = 0;
};

struct LocalOrigin {
  int32_t x = 0;  // physical pixels of this machine's desktop
  int32_t y = 0;
};

struct PlanEntry {
  uint16_t monitor = 0;
  std::optional<size_t> display;  // an index into the local displays; none when they ran out
  friend bool operator==(const PlanEntry&, const PlanEntry&) = default;
};

// One entry per host monitor, in the host's order. The host's monitors left over are the last in its order.
std::vector<PlanEntry> plan_one_to_one(const std::vector<HostScreen>& host, const std::vector<LocalOrigin>& local);

// "[0:1, 1:none]": each host monitor and its display, as the log shows the plan.
std::string plan_text(const std::vector<PlanEntry>& plan);

}  // namespace tavrel::window

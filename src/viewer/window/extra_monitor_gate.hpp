#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "common/base/time.hpp"

// Which further host monitors get a window of their own in this batch. Plain code, on the main thread.
namespace tavrel::window {

// The session window and at most three more.
inline constexpr size_t kMaxExtraWindows = 3;

class ExtraMonitorGate {
 public:
  struct Plan {
    std::vector<uint16_t> open;          // ascending
    std::optional<uint16_t> over_limit;  // the first monitor left without a window, told once per monitor
  };

  // `streamed`: the monitors with pictures, ascending. Monitor 0 is the session window's; a monitor whose window
  // is open, or was closed by the person this session, is skipped; one whose window could not be made waits a
  // second before it is tried again.
  Plan plan(std::span<const uint16_t> streamed, std::span<const uint16_t> open, Instant now);

  // Whether the monitor has, or may yet get, a window: not when the person closed its window, nor once every
  // further window is taken by others. Pictures of a monitor that will not show are dropped, not held for a window.
  bool may_show(uint16_t monitor, std::span<const uint16_t> open) const;

  void failed(uint16_t monitor, Instant now) { failed_at_[monitor] = now; }
  void opened(uint16_t monitor) { failed_at_.erase(monitor); }
  void closed_by_person(uint16_t monitor) { closed_.insert(monitor); }
  bool closed(uint16_t monitor) const { return closed_.contains(monitor); }

 private:
  std::set<uint16_t> closed_;
  std::map<uint16_t, Instant> failed_at_;
  std::set<uint16_t> warned_;
};

}  // namespace tavrel::window

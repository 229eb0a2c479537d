#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/base/time.hpp"
#include "viewer/menus/stage_rings.hpp"

// How evenly the session window's pictures reach the screen: the intervals between their present calls, and how
// far each lies from the median interval, with the decoded pictures that a newer one replaced before they could be
// drawn. Uneven pacing is felt as stutter even when the average rate is right. Plain data, on the window's thread.
namespace tavrel::window {

struct PacingReport {
  uint32_t interval_p50_us = 0;
  uint32_t spread_p99_us = 0;  // the 99th percentile of an interval's distance from interval_p50_us
  uint32_t pictures = 0;       // intervals in the report
  uint64_t replaced = 0;       // pictures decoded in that time and never drawn
};

class PacingWatch {
 public:
  static constexpr uint32_t kPictures = menus::Ring::kSize;

  // A picture presented at `now`, which took the place of `replaced` others: the report of the last kPictures
  // intervals once this one completes them. The first picture starts the count and makes no interval.
  std::optional<PacingReport> on_present(Instant now, uint32_t replaced);

 private:
  std::array<uint32_t, kPictures> intervals_us_{};
  uint32_t count_ = 0;
  uint64_t replaced_ = 0;
  std::optional<Instant> last_;
};

}  // namespace tavrel::window

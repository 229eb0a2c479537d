#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/base/time.hpp"
#include "stream/sinks/window_links.hpp"

// How evenly the session window's pictures reach the screen: the intervals between their present calls, and how
// far each lies from the interval that the session's frame rate calls for, with every whole picture that arrived
// in that time and never reached the screen. Uneven pacing is felt as stutter even when the average rate is right.
// Plain data, on the window's thread.
namespace tavrel::window {

// The frame rate a monitor's pictures come at: the lowest of the cap that the greeting asked for, the rate the host
// gave for the monitor and the cap the window asks for the time being (`window_cap`), where each is known; none
// while none is.
std::optional<uint32_t> session_rate(const sinks::MonitorLayout& layout, uint16_t monitor,
                                     std::optional<uint32_t> window_cap);

struct PacingReport {
  uint32_t fps = 0;              // the rate whose interval, 1 s / fps, the spread is measured from
  uint32_t interval_p50_us = 0;  // the median interval, for the rate the pictures actually came at
  uint32_t spread_p99_us = 0;    // the 99th percentile of an interval's distance from 1 s / fps
  uint32_t pictures = 0;         // intervals in the report
  uint64_t not_shown = 0;        // whole pictures that arrived in that time and never reached the screen
};

class PacingWatch {
 public:
  // Thirty seconds of a 60 frames-a-second session a report.
  static constexpr uint32_t kPictures = 1800;

  // A picture presented at `now` in a session running at `fps`, with `not_shown` the running count of the whole
  // pictures that have not reached the screen: the report of the last kPictures intervals once this one completes
  // them. The first picture starts the count and makes no interval; so does the first at a new rate, since a
  // report measures its intervals from one rate's. An `fps` of 0, no rate known, makes no report.
  std::optional<PacingReport> on_present(Instant now, uint32_t fps, uint64_t not_shown);

 private:
  std::array<uint32_t, kPictures> intervals_us_{};
  uint32_t count_ = 0;
  uint32_t fps_ = 0;
  uint64_t not_shown_at_start_ = 0;
  std::optional<Instant> last_;
};

}  // namespace tavrel::window

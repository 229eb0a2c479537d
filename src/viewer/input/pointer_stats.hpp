#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/base/time.hpp"
#include "viewer/input/letterbox.hpp"

namespace tavrel::input {

// What the positions sent for one host monitor looked like since the last report: their range on both scales,
// how often the movement turned round, and which letterbox rectangles they were measured in.
struct PointerStats {
  static constexpr size_t kMaxRects = 4;

  void record(HostPoint point, double window_x, double window_y);
  void add_rect(const Rect<uint32_t>& rect);

  uint32_t samples = 0;
  uint16_t x_min = 0;
  uint16_t x_max = 0;
  uint16_t y_min = 0;
  uint16_t y_max = 0;
  std::optional<double> window_x_min, window_x_max, window_y_min, window_y_max;
  std::optional<HostPoint> last;
  int8_t direction_x = 0;  // -1, +1, or 0 while the axis has not moved
  int8_t direction_y = 0;
  uint32_t reversals_x = 0;
  uint32_t reversals_y = 0;
  std::vector<Rect<uint32_t>> rects;
};

// The once-a-second report of what was sent, monitors ascending, two blanks apart:
// "m0:n=12 x=100..300 y=5..5 spread=200x0 raw=40x0px rev=1x0 rects=1" for each.
std::string sent_pointers_text(const std::map<uint16_t, PointerStats>& stats);

// Positions sent to the host, oldest first, so that a position the host reports back can be told from a move of
// its own. The echo delay is how long the host takes to report what it was sent.
class SentPointerRing {
 public:
  static constexpr size_t kCapacity = 4096;

  struct Entry {
    Instant at;
    HostPoint point;
  };

  // Entries older than three times the echo delay (at least 750 ms, at most 5 s) leave from the oldest end.
  void prune(Instant now);
  // Prunes, makes room, then appends.
  void record(Instant now, HostPoint point);
  // A position the host reports that nothing sent lately explains: the host moved its pointer by itself. One near
  // a recent position is its echo and tunes the echo delay instead.
  bool is_warp(Instant now, HostPoint reported);

  const std::deque<Entry>& entries() const { return entries_; }
  Duration echo_delay() const { return echo_delay_; }
  void set_echo_delay(Duration delay) { echo_delay_ = delay; }

 private:
  std::deque<Entry> entries_;
  Duration echo_delay_{};
};

}  // namespace tavrel::input

#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "stream/link/link_stats.hpp"

// Classifies the link from each report's loss and RTT: clean while loss is negligible, congested while the RTT
// stands well above the lowest one seen lately (queues are filling), otherwise lossy. The floor is the lowest RTT of
// the previous full window of samples and the current one, so that a route change upwards is forgotten within two
// windows. One per session, reset when the media changes path; on the session's task.

namespace tavrel::link {

class RttEstimator {
 public:
  // An `rtt_ms` of 0 is no sample.
  LinkClass sample(float loss, uint32_t rtt_ms);

  std::optional<uint32_t> floor_ms() const { return floor_ms_ == kNone ? std::nullopt : std::optional(floor_ms_); }
  float smoothed_ms() const { return smoothed_ms_; }
  float variation_ms() const { return variation_ms_; }

 private:
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

  void add(uint32_t rtt_ms);

  uint32_t floor_ms_ = kNone;
  float smoothed_ms_ = 0;
  float variation_ms_ = 0;
  uint32_t window_floor_ms_ = kNone;
  uint32_t reports_ = 0;
  uint32_t window_samples_ = 0;
};

}  // namespace tavrel::link

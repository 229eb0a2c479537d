#include "stream/media/frame_rate_ceiling.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrel::media {

namespace {

// From whole frames per second: 59.4 is 59, which is not above 59.
uint32_t rung_for(uint32_t fps) {
  if (fps > 59) return 60;
  if (fps > 44) return 45;
  if (fps > 29) return 30;
  if (fps > 23) return 24;
  if (fps > 19) return 20;
  if (fps >= 15) return 15;
  return 10;
}

uint32_t rung_above(uint32_t ceiling) {
  for (const uint32_t rung : {10u, 15u, 20u, 24u, 30u, 45u}) {
    if (ceiling < rung) return rung;
  }
  return 60;
}

}  // namespace

std::optional<CeilingChange> FrameRateCeiling::judge(const CeilingWindow& window) {
  if (window.backlog_drops > 0) {
    calm_windows_ = 0;
    behind_windows_ = 0;
    return lower(window.decoded);
  }
  if (window.found_full == 0) {
    behind_windows_ = 0;
    ++calm_windows_;
    if (capped_ && calm_windows_ >= hold_) return lift();
    return std::nullopt;
  }
  calm_windows_ = 0;
  if (window.decoded >= window.arrived) {
    behind_windows_ = 0;
    return std::nullopt;
  }
  if (++behind_windows_ >= 2) return lower(window.decoded);
  return std::nullopt;
}

std::optional<CeilingChange> FrameRateCeiling::lower(uint64_t decoded) {
  behind_windows_ = 0;
  const double fps =
      std::clamp(0.9 * static_cast<double>(decoded), 0.0, static_cast<double>(std::numeric_limits<uint32_t>::max()));
  const uint32_t rung = rung_for(static_cast<uint32_t>(fps));
  if (capped_ && rung >= ceiling_) return std::nullopt;
  if (lifted_before_) hold_ = std::min(2 * hold_, 120u);
  capped_ = true;
  ceiling_ = rung;
  return CeilingChange::Lowered;
}

CeilingChange FrameRateCeiling::lift() {
  calm_windows_ = 0;
  if (ceiling_ >= 60) {
    capped_ = false;
  } else {
    ceiling_ = rung_above(ceiling_);
  }
  lifted_before_ = true;
  return CeilingChange::Lifted;
}

std::optional<uint32_t> lower_limit(std::optional<uint32_t> a, std::optional<uint32_t> b) {
  if (a && b) return std::min(*a, *b);
  return a ? a : b;
}

}  // namespace tavrel::media

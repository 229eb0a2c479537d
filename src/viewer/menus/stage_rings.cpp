#include "viewer/menus/stage_rings.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tavrel::menus {

void Ring::push(uint32_t sample_us) {
  samples_[next_] = sample_us;
  next_ = (next_ + 1) % kSize;
  if (next_ == 0) wrapped_ = true;
}

uint32_t Ring::percentile(double fraction) const {
  const size_t count = wrapped_ ? kSize : next_;
  if (count == 0) return 0;
  std::vector<uint32_t> sorted(samples_.begin(), samples_.begin() + static_cast<ptrdiff_t>(count));
  std::ranges::sort(sorted);
  const double place = std::ceil(fraction * static_cast<double>(count)) - 1;
  const auto index = static_cast<size_t>(std::clamp(place, 0.0, static_cast<double>(count - 1)));
  return sorted[index];
}

void StageRings::record(const wire::StageTimings& host, uint32_t receive_queue_us, uint32_t decode_us,
                        uint32_t present_us, uint64_t round_trip_us) {
  const auto network_us = static_cast<uint32_t>(round_trip_us) / 2;
  const std::array<uint32_t, kStageCount - 1> stages{host.capture_us,  host.encode_us, host.send_queue_us, network_us,
                                                     receive_queue_us, decode_us,      present_us};
  uint64_t total = 0;
  for (size_t index = 0; index < stages.size(); ++index) {
    rings_[index].push(stages[index]);
    total = std::min<uint64_t>(total + stages[index], std::numeric_limits<uint32_t>::max());
  }
  rings_[static_cast<size_t>(Stage::Total)].push(static_cast<uint32_t>(total));
}

StageReport StageRings::report() const {
  StageReport report;
  for (size_t index = 0; index < kStageCount; ++index) report.median_us[index] = rings_[index].percentile(0.5);
  report.total_p95_us = rings_[static_cast<size_t>(Stage::Total)].percentile(0.95);
  return report;
}

}  // namespace tavrel::menus

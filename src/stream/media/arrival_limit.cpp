#include "stream/media/arrival_limit.hpp"

#include <algorithm>

namespace tavrel::media {

bool ArrivalLimit::admit(uint64_t bytes, Instant now) {
  if (last_) bits_ = std::min(rate_bps_ * 0.25, bits_ + rate_bps_ * fractional_seconds(now - *last_));
  last_ = now;
  const double cost = 8.0 * static_cast<double>(bytes);
  if (cost > bits_) return false;
  bits_ -= cost;
  return true;
}

}  // namespace tavrel::media

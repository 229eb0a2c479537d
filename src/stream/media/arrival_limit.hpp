#pragma once

#include <cstdint>
#include <optional>

#include "common/base/time.hpp"

// A token bucket in bits for arriving video, holding a quarter of a second at its rate and full at the start.
namespace tavrel::media {

class ArrivalLimit {
 public:
  explicit ArrivalLimit(uint32_t rate_kbps) : rate_bps_(double(rate_kbps) * 1000), bits_(rate_bps_ * 0.25) {}

  // Whether a packet of `bytes` may pass now; it costs its bits when it does.
  bool admit(uint64_t bytes, Instant now);

 private:
  double rate_bps_;
  double bits_;
  std::optional<Instant> last_;
};

}  // namespace tavrel::media

#include "common/win/frame_schedule.hpp"

#include <algorithm>

namespace tavrel::win {

void FrameSchedule::request_at(Instant when) {
  owner_.check();
  next_ = next_ ? std::min(*next_, when) : when;
}

std::optional<Duration> FrameSchedule::wait(Instant now) const {
  owner_.check();
  if (!next_) return std::nullopt;
  if (*next_ <= now) return Duration::zero();
  return *next_ - now;
}

}  // namespace tavrel::win

#pragma once

#include <compare>
#include <cstdint>
#include <limits>

namespace tavrel {

// A moment in whole milliseconds on one clock, named by `Clock`. Stamps of two clocks neither compare nor convert:
// a wall-clock time cannot be passed where the session's time is meant. Bare milliseconds only at the edges, where a
// file or a message holds them.
template <class Clock>
class MsStamp {
 public:
  constexpr MsStamp() = default;
  constexpr explicit MsStamp(uint64_t ms) : ms_(ms) {}

  constexpr uint64_t ms() const { return ms_; }

  // Milliseconds from `earlier` to this; 0 when `earlier` is later.
  constexpr uint64_t ms_since(MsStamp earlier) const { return ms_ > earlier.ms_ ? ms_ - earlier.ms_ : 0; }
  // This moment `span_ms` later, held at the largest stamp.
  constexpr MsStamp plus_ms(uint64_t span_ms) const {
    return MsStamp(span_ms > std::numeric_limits<uint64_t>::max() - ms_ ? std::numeric_limits<uint64_t>::max()
                                                                        : ms_ + span_ms);
  }

  friend constexpr auto operator<=>(MsStamp, MsStamp) = default;

 private:
  uint64_t ms_ = 0;
};

// Milliseconds on the steady clock since the session, or a step of it such as a punch, began.
using SessionMs = MsStamp<struct SessionClock>;
// Milliseconds of the wall clock since 1970-01-01 UTC.
using UnixMs = MsStamp<struct WallClock>;

}  // namespace tavrel

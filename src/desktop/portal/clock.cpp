#include "desktop/portal/clock.hpp"

namespace tavrel::portal {

UnixMs unix_ms_from_filetime(uint64_t ticks_since_1601) {
  constexpr uint64_t kTicksTo1970 = 116'444'736'000'000'000;
  constexpr uint64_t kTicksPerMs = 10'000;
  if (ticks_since_1601 < kTicksTo1970) return UnixMs(0);
  return UnixMs((ticks_since_1601 - kTicksTo1970) / kTicksPerMs);
}

}  // namespace tavrel::portal

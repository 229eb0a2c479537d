// The same count from the C++ clock, for the native build.
#include <chrono>

#include "desktop/portal/clock.hpp"

namespace tavrel::portal {

UnixMs unix_ms_now() {
  const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ticks =
      std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>>(since_1970).count();
  return unix_ms_from_filetime(static_cast<uint64_t>(std::max<int64_t>(0, ticks + 116'444'736'000'000'000)));
}

}  // namespace tavrel::portal

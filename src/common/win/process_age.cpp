#include "common/win/process_age.hpp"

#include <windows.h>

namespace tavrel::win {
namespace {

int64_t ticks(const FILETIME& time) {  // 100 ns since 1601
  return static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

}  // namespace

Duration process_age() {
  FILETIME created{}, exited{}, kernel{}, user{}, now{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return Duration::zero();
  GetSystemTimePreciseAsFileTime(&now);
  return std::chrono::duration_cast<Duration>(std::chrono::nanoseconds((ticks(now) - ticks(created)) * 100));
}

}  // namespace tavrel::win

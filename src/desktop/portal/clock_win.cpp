#include "desktop/portal/clock.hpp"

#include <windows.h>

namespace tavrel::portal {

UnixMs unix_ms_now() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return unix_ms_from_filetime((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
}

}  // namespace tavrel::portal

#pragma once

#include <cstdint>

#include "common/base/ms_stamp.hpp"

// The wall clock as the sign-in code and the saved entries count it: milliseconds since 1970-01-01 UTC.
namespace tavrel::portal {

// From Windows' FILETIME count of 100 ns since 1601-01-01: 0 before 1970, the remainder of a millisecond dropped.
UnixMs unix_ms_from_filetime(uint64_t ticks_since_1601);

// The system's precise clock. Any thread.
UnixMs unix_ms_now();

}  // namespace tavrel::portal

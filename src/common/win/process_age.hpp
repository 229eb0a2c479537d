#pragma once

#include "common/base/time.hpp"

namespace tavrel::win {

// How long ago the system created this process, by its own account: the time from the launch to now, including
// what happened before main().
Duration process_age();

}  // namespace tavrel::win

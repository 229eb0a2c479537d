#pragma once

#include <cstdint>

// The release of Windows that this program runs on.
namespace tavrel::win {

struct SystemVersion {
  uint32_t major = 0;
  uint32_t build = 0;
};

// What the system itself reports, which compatibility shims do not bend.
SystemVersion system_version();

}  // namespace tavrel::win

#include "common/base/time.hpp"

#include <algorithm>
#include <format>

namespace tavrel {

uint64_t now_unix_ns() {
  const std::chrono::nanoseconds since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::max<int64_t>(since_epoch.count(), 0));
}

std::string utc_text(int64_t unix_seconds) {
  return std::format("{:%FT%T}Z", std::chrono::sys_seconds(std::chrono::seconds(unix_seconds)));
}

}  // namespace tavrel

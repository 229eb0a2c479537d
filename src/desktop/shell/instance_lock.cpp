#include "desktop/shell/instance_lock.hpp"

#include <thread>

namespace tavrel::shell {

bool lock_abandoned(int64_t modified_unix_ms, UnixMs now_unix_ms) {
  if (modified_unix_ms < 0) return false;
  const uint64_t age_ms = now_unix_ms.ms_since(UnixMs(static_cast<uint64_t>(modified_unix_ms)));
  return age_ms > static_cast<uint64_t>(std::chrono::milliseconds(InstanceLock::kAbandonedAfter).count());
}

std::optional<InstanceLock> InstanceLock::acquire(const Path& path, Instant deadline) {
  for (;;) {
    auto created = File::open(path, File::Mode::CreateNew);
    if (created) return InstanceLock(path);
    if (!is_os_error(created.error(), OsError::AlreadyExists)) return std::nullopt;

    // A lock that cannot be removed is waited on like a live one, so that the deadline still holds.
    const auto info = file_info(path);
    if (info && lock_abandoned(info->modified_unix_ms, now_unix_ms()) && remove_file(path)) continue;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kRetryEvery);
  }
}

InstanceLock::~InstanceLock() {
  if (!path_.empty()) std::ignore = remove_file(path_);
}

}  // namespace tavrel::shell

#pragma once

#include <optional>

#include "common/base/file.hpp"
#include "common/base/time.hpp"

namespace tavrel::shell {

// The lock that lets one launch at a time read the announcement and, if need be, replace it. The file is created
// exclusively and removed when the lock goes. One that has not changed for over 10 seconds was left by a launch
// that died, and is taken over. It has no calls of its own: the launch holds it while it reads and writes the
// announcement.
class InstanceLock {
 public:
  static constexpr auto kAbandonedAfter = std::chrono::seconds(10);
  static constexpr auto kRetryEvery = std::chrono::milliseconds(15);

  // Nothing when the deadline passed first, or when the file cannot be made for a reason other than its being
  // taken.
  static std::optional<InstanceLock> acquire(const Path& path, Instant deadline);

  InstanceLock(InstanceLock&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  InstanceLock& operator=(InstanceLock&&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(Path path) : path_(std::move(path)) {}

  Path path_;
};

// Whether a lock file last changed at `modified_unix_ms` has been left behind. A time in the future is not.
bool lock_abandoned(int64_t modified_unix_ms, UnixMs now_unix_ms);

}  // namespace tavrel::shell

#pragma once

#include "common/base/file.hpp"
#include "common/base/time.hpp"

// A lock shared by every process of this account: the empty lock file exists while one of them holds it. A holder
// that was killed leaves the file behind; once it is older than kAbandonedAfter, a waiter takes it over.
namespace tavrel::settings {

inline constexpr Duration kLockPatience = 5s;
inline constexpr Duration kAbandonedAfter = 10s;

// Held until destroyed, on whatever thread. Releasing removes the lock file; a failure to do so is ignored, and
// the lock is then taken over once it looks abandoned.
class SettingsLock {
 public:
  // Locks the file `guarded` through "<guarded>.lock" beside it: client.json.lock, trusted-roots.pem.lock.
  static Result<SettingsLock> acquire(const Path& guarded, Duration patience = kLockPatience);

  SettingsLock(SettingsLock&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  SettingsLock& operator=(SettingsLock&&) = delete;
  ~SettingsLock() { release(); }

  void release();

  const Path& path() const { return path_; }

 private:
  friend Result<SettingsLock> lock_settings(const Path& lock_path, Duration patience);
  explicit SettingsLock(Path path) : path_(std::move(path)) {}

  Path path_;  // empty once released
};

// Waits up to `patience` for the lock file at `lock_path`, blocking the calling thread.
Result<SettingsLock> lock_settings(const Path& lock_path, Duration patience = kLockPatience);

}  // namespace tavrel::settings

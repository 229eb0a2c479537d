#include "common/settings/settings_lock.hpp"

#include <thread>

#include "common/base/log.hpp"
#include "common/base/process.hpp"
#include "common/base/scope.hpp"

namespace tavrel::settings {
namespace {

constexpr log::Target kLog{"tavrel_client_settings"};

Path beside(const Path& file, std::string_view suffix) { return Path(file) += to_path(suffix); }

// Left behind by a holder that was killed. A time in the future, or one that cannot be read, is no proof.
bool is_abandoned(const Path& lock_path) {
  const auto info = file_info(lock_path);
  const int64_t age_ms = info ? static_cast<int64_t>(now_unix_ms().ms()) - info->modified_unix_ms : 0;
  return age_ms > whole_ms(kAbandonedAfter);
}

// Two waiters that both removed an abandoned lock would each create a new one and think it theirs. So a takeover
// holds a lock of its own, taken the same exclusive way, and looks at the age again under it. A takeover that was
// itself killed leaves that file behind, and it is cleared the same way once it is old.
bool take_over_if_abandoned(const Path& lock_path) {
  if (!is_abandoned(lock_path)) return false;
  const Path guard = beside(lock_path, ".takeover");
  if (!File::open(guard, File::Mode::CreateNew)) {
    if (is_abandoned(guard)) std::ignore = remove_file(guard);
    return false;
  }
  const OnExit drop_guard([&] { std::ignore = remove_file(guard); });
  if (!is_abandoned(lock_path)) return false;
  kLog.warn("stealing an abandoned settings lock; a client was probably killed", {{"path", lock_path}});
  return remove_file(lock_path).has_value();
}

// Waiters that retry in step keep meeting; Windows' clock is too coarse to spread them.
void pause_before_retrying() {
  uint8_t random = 0;
  fill_random({&random, 1});
  std::this_thread::sleep_for(std::chrono::milliseconds(1 + random % 5));
}

}  // namespace

Result<SettingsLock> lock_settings(const Path& lock_path, Duration patience) {
  TRY(create_folders(lock_path.parent_path()), "creating the folder of the settings lock");
  const Instant deadline = Clock::now() + patience;
  std::optional<Error> refused;  // while another process's removal of the file is still pending
  for (;;) {
    auto created = File::open(lock_path, File::Mode::CreateNew);
    if (created) return SettingsLock(lock_path);
    bool took_over = false;
    if (is_os_error(created.error(), OsError::AlreadyExists)) {
      took_over = take_over_if_abandoned(lock_path);
    } else if (is_os_error(created.error(), OsError::AccessDenied)) {
      refused = std::move(created).error();
    } else {
      return fail(std::move(created).error().context("creating the settings lock"));
    }
    if (took_over) continue;  // a file was removed, so this cannot go on for ever
    if (Clock::now() >= deadline) return fail(refused ? *refused : Error("another client holds the settings lock"));
    pause_before_retrying();
  }
}

Result<SettingsLock> SettingsLock::acquire(const Path& guarded, Duration patience) {
  return lock_settings(beside(guarded, ".lock"), patience);
}

void SettingsLock::release() {
  if (path_.empty()) return;
  std::ignore = remove_file(path_);
  path_.clear();
}

}  // namespace tavrel::settings

#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/base/time.hpp"
#include "desktop/update/update_state.hpp"
#include "desktop/update/updater.hpp"

// The desktop program's update service: checks once a day and when asked, downloads with progress and cancel, and
// starts the installer. Its state lives under a lock, so that the check and download threads can move it on while
// the window reads copies of it; every change calls the wake hook, from whichever thread made it. The window's
// thread owns the service and calls everything here; the threads hold only what they share with it. Without an
// updater (a copy that does not update itself) it stays NotChecked and starts nothing.
namespace tavrel::update {

using Wake = std::function<void()>;

class UpdateCenter {
 public:
  static constexpr Duration kCheckEvery = std::chrono::hours(24);

  UpdateCenter(std::shared_ptr<Updater> updater, bool not_installed, Wake wake);
  UpdateCenter(const UpdateCenter&) = delete;
  UpdateCenter& operator=(const UpdateCenter&) = delete;
  ~UpdateCenter();

  bool has_updater() const { return updater_ != nullptr; }
  // This copy did not come from the installer: an update can only be pointed to.
  bool not_installed() const { return not_installed_; }

  UpdateState state() const;
  // What the banner shows: nothing when there is nothing to say or the person dismissed this version; a download
  // under way always.
  std::optional<UpdateState> offer() const;

  // Once a frame: starts the scheduled check when it is due.
  void tick(Instant now);
  // When the next scheduled check is due; nothing without an updater.
  std::optional<Instant> next_check() const;

  // A check asked for by the person first drops a kept download, so that it starts afresh.
  void start_check(bool asked, Instant now);
  // From Available or a failed download or install.
  void start_download();
  // Asks the download to stop at its next step; it then goes back to Available.
  void cancel_download() { cancel_->store(true); }
  // Starts the installer of a Ready update. True when the window should now close; false after InstallFailed.
  bool install_and_close();

  void dismiss();
  void forget_dismissed() { dismissed_.reset(); }
  const std::optional<std::string>& dismissed() const { return dismissed_; }

  // What the threads and the window share.
  struct Shared {
    mutable std::mutex lock;
    UpdateState state;
    std::optional<Release> release;  // of Available and everything after it
    uint64_t generation = 0;         // a thread whose generation has passed reports nothing
  };

 private:
  bool busy() const;

  std::shared_ptr<Updater> updater_;
  bool not_installed_;
  Wake wake_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
  std::optional<std::string> dismissed_;
  std::optional<Instant> next_check_;
  bool first_tick_ = true;
};

}  // namespace tavrel::update

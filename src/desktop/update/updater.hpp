#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "common/base/error.hpp"
#include "desktop/update/update_state.hpp"

// What the update service asks of whatever finds, fetches and installs new versions. The service calls check()
// and download() on threads of its own, one at a time, and start() and discard() on the window's thread.
namespace tavrel::update {

struct Progress {
  uint64_t done_bytes = 0;
  std::optional<uint64_t> total_bytes;
  bool installing = false;  // fetched and verified; now being put in place
};

using ProgressSink = std::function<void(const Progress&)>;

class Updater {
 public:
  virtual ~Updater() = default;

  // A version newer than this one, or nothing when this is the newest. Blocking.
  virtual Result<std::optional<Release>> check() = 0;
  // Fetches and verifies the release, and puts it in place when its kind allows that without closing Tavrel. True
  // when it was put in place. Reports progress as it goes, and gives up with an error soon after `cancel` is set.
  // Blocking.
  virtual Result<bool> download(const Release& release, const ProgressSink& progress,
                                const std::atomic<bool>& cancel) = 0;
  // Starts the installer of a fetched release, or the new version when it is already in place. Tavrel closes
  // after this succeeds.
  virtual Result<> start(const Release& release, bool installed) = 0;
  // Forgets a fetched download and an installer step that waits.
  virtual void discard() = 0;
};

}  // namespace tavrel::update

#pragma once

#include <cstdint>
#include <optional>

#include "common/base/time.hpp"
#include "common/settings/placement.hpp"

// Where the viewer's windows were, per destination and arrangement of displays: read once when the session's
// destination is known, saved one quiet second after the last move or resize and when the loop ends, and the
// start in fullscreen 1:1 that follows. Plain code: the windows are measured and moved by the caller. Main thread.
namespace tavrel::window {

// A display's scale in thousandths; an unreadable DPI is 100 %.
uint32_t scale_milli(std::optional<unsigned> dpi);

class PlacementKeeper {
 public:
  bool read() const { return read_; }
  // The places read: an additional window that opens later takes its own from here.
  const settings::MonitorWindows& saved() const { return saved_; }
  // Returns whether the session starts fullscreen 1:1.
  bool take_read(settings::PlacementMatch match, bool start_fullscreen_preference);

  // A move or resize of any viewer window once the read is done.
  void moved(Instant now) {
    if (read_) moved_at_ = now;
  }
  // Whether to save now: a change waits one whole second of quiet, unless the loop is ending.
  bool save_due(Instant now, bool force);

 private:
  bool read_ = false;
  settings::MonitorWindows saved_;
  std::optional<Instant> moved_at_;
};

// Waits for the windows of the host's monitors before fullscreen 1:1, at most 3 seconds from when it first saw how
// many there are.
class StartFullscreen {
 public:
  enum class Step : uint8_t { Wait, Done, Go };

  void arm() { pending_ = true; }
  bool pending() const { return pending_; }
  // `host_monitors` is none without a layout block; 0 before the host said.
  Step step(std::optional<size_t> host_monitors, size_t windows_open, Instant now);

 private:
  bool pending_ = false;
  std::optional<Instant> wait_since_;
};

}  // namespace tavrel::window

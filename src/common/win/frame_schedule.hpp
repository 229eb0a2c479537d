#pragma once

#include <optional>

#include "common/base/thread_owner.hpp"
#include "common/base/time.hpp"

// Plain code: no Windows header.
namespace tavrel::win {

// When the next frame is due. Requests only bring the frame forward; drawing it clears them all, and whoever still
// needs a later one asks again. Owned by the loop's thread.
class FrameSchedule {
 public:
  void request_now() {
    owner_.check();
    request_at(Instant::min());
  }
  void request_at(Instant when);

  bool due(Instant now) const {
    owner_.check();
    return next_ && *next_ <= now;
  }
  // How long the loop may sleep: nothing means until a message or a wake comes.
  std::optional<Duration> wait(Instant now) const;
  void on_drawn() {
    owner_.check();
    next_.reset();
  }

  std::optional<Instant> next() const {
    owner_.check();
    return next_;
  }

 private:
  std::optional<Instant> next_;
  ThreadOwner owner_{"FrameSchedule"};
};

}  // namespace tavrel::win

#include "viewer/window/redraw_pace.hpp"

namespace tavrel::window {

Pace RedrawPace::decide(Instant now, bool new_frame, bool over) {
  Pace pace;
  if (over) {
    pace.became_over = !over_;
    pace.redraw = new_frame || pace.became_over;
    pace.wake_at = now + kOverEvery;
  } else {
    pace.redraw = new_frame || now - last_redraw_ >= kLiveEvery;
    pace.wake_at = (pace.redraw ? now : last_redraw_) + kLiveEvery;
  }
  over_ = over;
  if (pace.redraw) last_redraw_ = now;
  return pace;
}

bool session_over(bool gave_up, const std::optional<Instant>& notice_since, Instant now) {
  if (!gave_up) return false;
  return !notice_since || now - *notice_since >= std::chrono::seconds(12);
}

}  // namespace tavrel::window

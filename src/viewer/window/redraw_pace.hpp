#pragma once

#include <optional>

#include "common/base/time.hpp"

// How often the session window is drawn between batches of window messages. Plain code, on the window's thread.
namespace tavrel::window {

// While the session lives: a redraw for every new picture of the window's monitor, and one at least every 8 ms
// so that the status line keeps turning. Once it is over: a look every 100 ms, and a redraw only for a new picture
// (and once, so that the last status shows). The loop sleeps until `wake_at` unless a picture arrives first.
struct Pace {
  bool redraw = false;
  bool became_over = false;  // the session is over since this decision: log it once
  Instant wake_at;
};

class RedrawPace {
 public:
  static constexpr Duration kLiveEvery = std::chrono::milliseconds(8);
  static constexpr Duration kOverEvery = std::chrono::milliseconds(100);

  explicit RedrawPace(Instant now) : last_redraw_(now) {}

  Pace decide(Instant now, bool new_frame, bool over);

 private:
  Instant last_redraw_;
  bool over_ = false;
};

// The session is over when it gave up and no notice is showing any more (a notice shows for 12 whole seconds).
bool session_over(bool gave_up, const std::optional<Instant>& notice_since, Instant now);

}  // namespace tavrel::window

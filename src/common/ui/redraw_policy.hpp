#pragma once

#include <optional>

#include "common/base/thread_owner.hpp"
#include "common/base/time.hpp"

// Plain code: no Windows header.
namespace tavrel::ui {

// When the widgets need another frame although nothing new came: Dear ImGui settles hover and focus one frame after
// the input that changed them, hands input that came together (a move, a press and its release) to the widgets a
// frame at a time, and a text box's caret blinks. Owned by the UI thread.
class RedrawPolicy {
 public:
  static constexpr int kSettlingFrames = 2;
  static constexpr Duration kCaretPhase = 400ms;  // the caret shows for 0.8 s and hides for 0.4 s

  void on_input() {
    owner_.check();
    owed_ = kSettlingFrames;
  }
  // After a frame: when the next is due, or nothing to sleep until something happens. `input_waiting`: the toolkit
  // still holds input that it did not hand to the widgets in this frame.
  std::optional<Instant> after_frame(Instant now, bool caret_shown, bool input_waiting = false);

 private:
  int owed_ = kSettlingFrames;  // the first frames lay out what the next ones measure
  ThreadOwner owner_{"RedrawPolicy"};
};

}  // namespace tavrel::ui

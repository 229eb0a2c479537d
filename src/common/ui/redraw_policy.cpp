#include "common/ui/redraw_policy.hpp"

namespace tavrel::ui {

std::optional<Instant> RedrawPolicy::after_frame(Instant now, bool caret_shown, bool input_waiting) {
  owner_.check();
  if (input_waiting) {
    owed_ = kSettlingFrames;  // what the waiting input changes settles after it
    return now;
  }
  if (owed_ > 0) {
    --owed_;
    return now;
  }
  if (caret_shown) return now + kCaretPhase;
  return std::nullopt;
}

}  // namespace tavrel::ui

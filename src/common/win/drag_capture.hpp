#pragma once

#include <cstdint>
#include <vector>

#include "common/base/thread_owner.hpp"

// Plain code: no Windows header.
namespace tavrel::win {

enum class MouseButton : uint8_t { Left, Right, Middle, Back, Forward };

// Which buttons are down, so that the window holds the mouse from the first press to the last release: a drag that
// leaves the window still ends in it. Owned by the window's thread.
class DragCapture {
 public:
  // Each says whether the capture is to be taken (press) or given back (release) now.
  bool on_press(MouseButton button);
  bool on_release(MouseButton button);

  // Another window took the mouse: the buttons still down are released here, since their releases go elsewhere.
  std::vector<MouseButton> on_capture_lost();

 private:
  uint8_t down_ = 0;  // one bit per button
  ThreadOwner owner_{"DragCapture"};
};

}  // namespace tavrel::win

#pragma once

#include <cstdint>

#include "common/base/thread_owner.hpp"
#include "common/win/key_filter.hpp"

namespace tavrel::input {

// The modifiers held, as one set for every viewer window.
struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool windows = false;

  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// Follows the left and right modifier keys through their key events; either side holds the modifier.
// Owned by the main thread.
class ModifierKeys {
 public:
  void on_key(const win::KeyEvent& event);
  void clear() {
    owner_.check();
    held_ = 0;
  }

  Modifiers current() const;

 private:
  uint8_t held_ = 0;  // one bit per modifier key
  ThreadOwner owner_{"ModifierKeys"};
};

}  // namespace tavrel::input

#pragma once

#include <optional>
#include <variant>

#include "common/base/thread_owner.hpp"
#include "common/win/key_filter.hpp"
#include "stream/wire/input_event.hpp"
#include "viewer/input/modifiers.hpp"
#include "viewer/input/shortcut.hpp"

// Every key event of a viewer window ends in exactly one place: a shortcut this computer acts on, a fullscreen
// change, or a key for the host. A release always goes to the host, also for a key whose press was a shortcut.
namespace tavrel::input {

// Ctrl+Alt+Shift+Q while the session window is fullscreen: every window leaves fullscreen and capture goes off.
struct LeaveFullscreen {
  friend bool operator==(LeaveFullscreen, LeaveFullscreen) = default;
};
// F11, with any modifiers: the window the key came to changes between fullscreen and a normal window.
struct ToggleFullscreen {
  friend bool operator==(ToggleFullscreen, ToggleFullscreen) = default;
};
// Ctrl+Alt+End never comes back as an action: it is answered with `wire::CtrlAltDel` to send.
using KeyAction = std::variant<ShortcutPress, LeaveFullscreen, ToggleFullscreen>;

struct KeyAnswer {
  std::optional<wire::InputEvent> send;  // through HostInput
  std::optional<KeyAction> action;       // for the window to carry out
};

struct KeyContext {
  bool fullscreen = false;      // the window the key came to is fullscreen now
  bool swap_ctrl_meta = false;  // the preference that trades Control and Windows
};

// The key rules of the viewer's windows, with the one modifier set they share. Owned by the main thread.
class Keyboard {
 public:
  KeyAnswer on_session_key(const win::KeyEvent& event, KeyContext context);
  KeyAnswer on_extra_key(const win::KeyEvent& event, KeyContext context);

  // Every window lost the focus: their filters have released the keys, and nothing is held any more.
  void on_focus_lost() {
    owner_.check();
    modifiers_.clear();
  }

  Modifiers modifiers() const {
    owner_.check();
    return modifiers_.current();
  }

 private:
  ModifierKeys modifiers_;
  ThreadOwner owner_{"Keyboard"};
};

}  // namespace tavrel::input

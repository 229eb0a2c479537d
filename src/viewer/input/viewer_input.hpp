#pragma once

#include <cstdint>
#include <optional>

#include "common/base/thread_owner.hpp"
#include "common/base/time.hpp"
#include "common/win/window_event.hpp"
#include "viewer/input/host_input.hpp"
#include "viewer/input/keyboard.hpp"
#include "viewer/input/keyboard_hook.hpp"
#include "viewer/input/letterbox.hpp"
#include "viewer/input/pointer.hpp"

// The input side of every viewer window in one place: the window hands each of its events here and carries out
// the action that comes back; what the host is to receive goes straight to it.
namespace tavrel::input {

// What the input rules need to know of the window an event came to.
struct WindowView {
  std::optional<ViewSizes> sizes;  // from the window's presenter; absent until it has one
  uint16_t monitor = 0;            // the host monitor the window shows; 0 for the session window
  bool fullscreen = false;
  bool swap_ctrl_meta = false;  // the preference
};

// Owned by the viewer's application object, on the main thread.
class ViewerInput {
 public:
  ViewerInput(SendInput send, KeyboardHook& hook) : host_(std::move(send)), hook_(hook) {}

  std::optional<KeyAction> on_session_event(const win::WindowEvent& event, const WindowView& view, Instant now);
  std::optional<KeyAction> on_extra_event(const win::WindowEvent& event, const WindowView& view);

  // On each redraw of the session window: the keys the hook took since the last one go to the host, in order.
  void send_hooked_keys();

  // Keyboard capture follows fullscreen. When it ends, the host lets go of everything, since the releases of the
  // keys the hook took would now go to windows that never saw their presses.
  void set_capture(bool on);
  bool capture_on() const {
    owner_.check();
    return hook_.capture_on();
  }

  // After each batch of window events: the releases a full queue refused go again.
  void after_batch() {
    owner_.check();
    host_.retry();
  }

  // Input from elsewhere in the window (a menu's Ctrl+Alt+Del, pen samples).
  void send(const wire::InputEvent& event) {
    owner_.check();
    host_.send(event);
  }

  Pointer& pointer() {
    owner_.check();
    return pointer_;
  }
  const Keyboard& keyboard() const {
    owner_.check();
    return keyboard_;
  }
  const HostInput& host() const {
    owner_.check();
    return host_;
  }

 private:
  void on_focus_lost();
  void send_all(const std::vector<wire::InputEvent>& events);

  HostInput host_;
  KeyboardHook& hook_;
  Keyboard keyboard_;
  Pointer pointer_;
  ThreadOwner owner_{"ViewerInput"};
};

}  // namespace tavrel::input

#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// While a viewer window is fullscreen, a low-level keyboard hook takes the system's own key combinations (the
// Windows keys, Alt+Tab, Alt+F4, Alt+Esc, Ctrl+Esc) away from this computer and keeps them for the host.
namespace tavrel::input {

struct HookedKey {
  uint32_t code = 0;  // set-1, 0xE000 plus the byte for the extended keys
  bool down = false;

  friend bool operator==(const HookedKey&, const HookedKey&) = default;
};

// What the hook knows when a key event passes it.
struct HookedEvent {
  uint32_t virtual_key = 0;
  uint32_t scan_code = 0;
  bool extended = false;
  bool down = false;
};
struct KeyboardState {
  bool viewer_in_front = false;  // the foreground window is one of this process's
  bool left_windows = false;
  bool right_windows = false;
  bool alt = false;
  bool control = false;
};

// Whether the hook takes the key from this computer. Keys typed into another program are never taken, so they
// cannot reach the host.
bool hook_takes(const HookedEvent& event, const KeyboardState& keyboard);

// Keys taken and not yet sent, first in first out. The hook appends; the session window's redraw drains.
class HookedKeyQueue {
 public:
  static constexpr size_t kBound = 256;

  HookedKeyQueue();  // room for all, so that the hook never allocates

  // False when the queue is full: the key is lost.
  bool push(HookedKey key);
  std::vector<HookedKey> take_all();
  void clear();

 private:
  std::mutex mutex_;
  std::vector<HookedKey> keys_;
};

// The capture state, one for the process: the hook procedure has no other way to reach it. Set and read on the
// main thread, where Windows also calls the hook.
class KeyboardHook {
 public:
  // The one the hook procedure reaches, which installs the real hook.
  static KeyboardHook& process();

  // `install` is called the first time capture goes on.
  explicit KeyboardHook(std::function<void()> install) : install_(std::move(install)) {
    taken_down_.reserve(HookedKeyQueue::kBound);  // the hook procedure, which Windows times, never allocates
  }

  // Turning capture on installs the hook the first time. Turning it off drops the keys still waiting; the keys
  // the host already holds are the caller's to release (HostInput::release_all).
  void set_capture(bool on);
  bool capture_on() const { return capture_on_; }

  std::vector<HookedKey> take_hooked_keys() { return queue_.take_all(); }

  // The hook procedure's decision for one key event: true when the key is taken (and queued, unless the queue is
  // full).
  bool on_key(const HookedEvent& event, const KeyboardState& keyboard);

 private:
  std::function<void()> install_;
  bool capture_on_ = false;
  bool install_tried_ = false;
  HookedKeyQueue queue_;
  std::vector<uint32_t> taken_down_;  // codes whose release the hook owes the host
};

// Installs the low-level hook, once per process; a failure is logged and the viewer goes on without it.
void install_keyboard_hook();

}  // namespace tavrel::input

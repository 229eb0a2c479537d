#include "viewer/input/keyboard_hook.hpp"

#include <algorithm>

namespace tavrel::input {
namespace {

constexpr uint32_t kTab = 0x09;
constexpr uint32_t kEscape = 0x1B;
constexpr uint32_t kLeftWindows = 0x5B;
constexpr uint32_t kRightWindows = 0x5C;
constexpr uint32_t kF4 = 0x73;

uint32_t code_of(const HookedEvent& event) { return event.scan_code + (event.extended ? 0xE000 : 0); }

}  // namespace

bool hook_takes(const HookedEvent& event, const KeyboardState& keyboard) {
  if (!keyboard.viewer_in_front) return false;
  if (keyboard.left_windows || keyboard.right_windows) return true;
  switch (event.virtual_key) {
    case kLeftWindows:
    case kRightWindows:
      return true;
    case kTab:
    case kF4:
      return keyboard.alt;
    case kEscape:
      return keyboard.alt || keyboard.control;
    default:
      return false;
  }
}

HookedKeyQueue::HookedKeyQueue() { keys_.reserve(kBound); }

bool HookedKeyQueue::push(HookedKey key) {
  const std::scoped_lock lock(mutex_);
  if (keys_.size() >= kBound) return false;
  keys_.push_back(key);
  return true;
}

std::vector<HookedKey> HookedKeyQueue::take_all() {
  std::vector<HookedKey> taken;
  taken.reserve(kBound);
  const std::scoped_lock lock(mutex_);
  std::swap(taken, keys_);
  return taken;
}

void HookedKeyQueue::clear() {
  const std::scoped_lock lock(mutex_);
  keys_.clear();
}

KeyboardHook& KeyboardHook::process() {
  static KeyboardHook hook([] { install_keyboard_hook(); });
  return hook;
}

void KeyboardHook::set_capture(bool on) {
  capture_on_ = on;
  if (on && !install_tried_) {
    install_tried_ = true;
    install_();
  }
  if (!on) {
    queue_.clear();
    taken_down_.clear();
  }
}

bool KeyboardHook::on_key(const HookedEvent& event, const KeyboardState& keyboard) {
  if (!capture_on_) return false;
  const uint32_t code = code_of(event);
  const auto taken = std::ranges::find(taken_down_, code);
  // A key taken down is taken up too, whatever is held by then: Alt+Tab often ends with Alt let go first, and
  // Tab's release must not go to the window, which never saw its press.
  const bool release_of_taken = !event.down && taken != taken_down_.end();
  if (!release_of_taken && !hook_takes(event, keyboard)) return false;
  if (event.down && taken == taken_down_.end() && taken_down_.size() < HookedKeyQueue::kBound) {
    taken_down_.push_back(code);
  }
  if (release_of_taken) taken_down_.erase(taken);
  queue_.push({code, event.down});
  return true;
}

}  // namespace tavrel::input

#include "viewer/input/keyboard_hook.hpp"

#include <windows.h>

#include "common/base/log.hpp"
#include "common/base/os_error.hpp"

namespace tavrel::input {
namespace {

constexpr log::Target kLog{"vesk_client::input"};

bool is_down(int virtual_key) { return (GetAsyncKeyState(virtual_key) & 0x8000) != 0; }

// The keys of another program's window are not ours to take, or the host would see what was typed there.
bool viewer_in_front() {
  const HWND front = GetForegroundWindow();
  if (front == nullptr) return false;
  DWORD owner = 0;
  GetWindowThreadProcessId(front, &owner);
  return owner == GetCurrentProcessId();
}

// Windows calls this on the main thread for every key of the desktop, so it does little and returns at once when
// capture is off. It must not throw: that ends the program.
LRESULT CALLBACK keyboard_hook_proc(int code, WPARAM message, LPARAM record) noexcept {
  KeyboardHook& hook = KeyboardHook::process();
  if (code != HC_ACTION || !hook.capture_on()) return CallNextHookEx(nullptr, code, message, record);
  const auto& key = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(record);
  const HookedEvent event{
      .virtual_key = key.vkCode,
      .scan_code = key.scanCode,
      .extended = (key.flags & LLKHF_EXTENDED) != 0,
      .down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN,
  };
  const KeyboardState keyboard{
      .viewer_in_front = viewer_in_front(),
      .left_windows = is_down(VK_LWIN),
      .right_windows = is_down(VK_RWIN),
      .alt = is_down(VK_MENU),
      .control = is_down(VK_CONTROL),
  };
  if (hook.on_key(event, keyboard)) return 1;  // neither Windows nor our windows see it
  return CallNextHookEx(nullptr, code, message, record);
}

}  // namespace

void install_keyboard_hook() {
  // Installed once and never removed: with capture off it hands every key on.
  if (SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook_proc, nullptr, 0) == nullptr) {
    const Error error = last_os_error();
    kLog.warn(
        std::format("input capture: keyboard hook unavailable ({}); Alt+Tab and the Windows key will act on "
                    "this machine instead of the host",
                    error.message()));
    return;
  }
  kLog.info("input capture: low-level keyboard hook installed");
}

}  // namespace tavrel::input

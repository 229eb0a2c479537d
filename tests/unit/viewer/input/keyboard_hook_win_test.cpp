#include <windows.h>

#include <gmock/gmock.h>

#include "common/base/scope.hpp"
#include "viewer/input/keyboard_hook.hpp"

namespace tavrel::input {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

using Window = Owned<HWND__, DestroyWindow>;

Window open_window() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"TavrelHookTest";
  RegisterClassW(&window_class);
  return Window(CreateWindowExW(0, window_class.lpszClassName, L"hook test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                200, 200, nullptr, nullptr, instance, nullptr));
}

void type_windows_key() {
  INPUT keys[2]{};
  for (INPUT& key : keys) {
    key.type = INPUT_KEYBOARD;
    key.ki.wVk = VK_LWIN;
    key.ki.wScan = 0x5B;
    key.ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
  }
  keys[1].ki.dwFlags |= KEYEVENTF_KEYUP;
  ASSERT_EQ(SendInput(2, keys, sizeof(INPUT)), 2u);
}

// Windows calls the hook through this thread's message queue, so the keys arrive while it pumps.
std::vector<HookedKey> pump_until_keys(KeyboardHook& hook, DWORD timeout_ms) {
  std::vector<HookedKey> keys;
  const ULONGLONG until = GetTickCount64() + timeout_ms;
  while (keys.size() < 2 && GetTickCount64() < until) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    for (HookedKey key : hook.take_hooked_keys()) keys.push_back(key);
  }
  return keys;
}

TEST(KeyboardHookOnWindows, TakesTheWindowsKeyOnlyWhileAViewerWindowIsInFront) {
  KeyboardHook& hook = KeyboardHook::process();
  hook.set_capture(true);
  const OnExit capture_off([&] { hook.set_capture(false); });

  // Nothing of ours is in front: the key belongs to whatever is.
  type_windows_key();
  EXPECT_THAT(pump_until_keys(hook, 300), IsEmpty());

  const Window window = open_window();
  ASSERT_NE(window, nullptr);
  SetForegroundWindow(window.get());
  pump_until_keys(hook, 100);
  if (GetForegroundWindow() != window.get()) GTEST_SKIP() << "this display gives no window the foreground";
  type_windows_key();
  EXPECT_THAT(pump_until_keys(hook, 2000), ElementsAre(HookedKey{0xE05B, true}, HookedKey{0xE05B, false}));
}

}  // namespace
}  // namespace tavrel::input

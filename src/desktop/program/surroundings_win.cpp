#include "desktop/program/surroundings.hpp"

#include <windows.h>

#include <shobjidl.h>

#include "common/base/log.hpp"
#include "common/base/os_error.hpp"
#include "common/base/process.hpp"

namespace tavrel::desktop {
namespace {

constexpr UINT kFrameNow = WM_APP + 1;
constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kFrameEveryMs = 50;

HWND frame_window = nullptr;  // the one window of this thread's loop, for the console's handler

void run_frame(shell::DesktopEngine& engine) { engine.frame(now_unix_ms(), Clock::now()); }

LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* engine = reinterpret_cast<shell::DesktopEngine*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_TIMER:
    case kFrameNow:
      if (engine) run_frame(*engine);
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

BOOL WINAPI on_console_event(DWORD) {
  PostMessageW(frame_window, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

void attach_parent_console() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output && output != INVALID_HANDLE_VALUE) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  const auto reopen = [](DWORD which, const wchar_t* device, DWORD access) {
    const HANDLE handle =
        CreateFileW(device, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) SetStdHandle(which, handle);  // kept for the life of the process
  };
  reopen(STD_OUTPUT_HANDLE, L"CONOUT$", GENERIC_READ | GENERIC_WRITE);
  reopen(STD_ERROR_HANDLE, L"CONOUT$", GENERIC_READ | GENERIC_WRITE);
}

void set_taskbar_identity() {
  const HRESULT result = SetCurrentProcessExplicitAppUserModelID(L"TavrelStream.Tavrel");
  if (SUCCEEDED(result)) return;
  constexpr log::Target kLog{"tavrel"};
  kLog.warn("taskbar: could not set Tavrel's AppUserModelID; this window gets a taskbar button of its own",
            {{"error", os_error(static_cast<uint32_t>(result)).chain()}});
}

int run_frames(shell::DesktopEngine& engine) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW kind{.cbSize = sizeof(WNDCLASSEXW),
                   .lpfnWndProc = on_message,
                   .hInstance = instance,
                   .lpszClassName = L"TavrelDesktop"};
  RegisterClassExW(&kind);
  // Top-level, so that a request to close the program's windows reaches it, but never shown.
  frame_window = CreateWindowExW(0, kind.lpszClassName, L"Tavrel", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                 1100, 720, nullptr, nullptr, instance, nullptr);
  if (!frame_window) {
    write_stderr(std::format("Error: {}\n", last_os_error()));
    return 1;
  }
  SetWindowLongPtrW(frame_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&engine));
  engine.repaint().set_waker([window = frame_window] { PostMessageW(window, kFrameNow, 0, 0); });
  SetConsoleCtrlHandler(on_console_event, TRUE);
  SetTimer(frame_window, kFrameTimer, kFrameEveryMs, nullptr);
  PostMessageW(frame_window, kFrameNow, 0, 0);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  engine.repaint().set_waker({});
  return 0;
}

}  // namespace tavrel::desktop

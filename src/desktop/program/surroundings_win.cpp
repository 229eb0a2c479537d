#include "desktop/program/surroundings.hpp"

#include <windows.h>

#include <shobjidl.h>

#include "common/base/log.hpp"
#include "common/base/os_error.hpp"

namespace tavrel::desktop {
namespace {}  // namespace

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

}  // namespace tavrel::desktop

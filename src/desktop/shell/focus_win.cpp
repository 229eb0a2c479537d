#include "desktop/shell/focus.hpp"

#include <windows.h>

#include "common/base/log.hpp"
#include "common/base/os_error.hpp"

namespace tavrel::shell {

void allow_focus_to(uint32_t pid) {
  if (AllowSetForegroundWindow(pid)) return;
  constexpr log::Target kLog{"tavrel::focus"};
  kLog.debug(std::format("could not pass on the right to take focus: {}", last_os_error()), {{"pid", pid}});
}

bool bring_to_front(uint32_t pid) {
  struct Search {
    DWORD pid;
    HWND found = nullptr;
  } search{pid};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto& search = *reinterpret_cast<Search*>(context);
        DWORD owner_pid = 0;
        GetWindowThreadProcessId(window, &owner_pid);
        if (owner_pid != search.pid || GetWindow(window, GW_OWNER) || !IsWindowVisible(window)) return TRUE;
        search.found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  if (!search.found) return false;
  if (IsIconic(search.found)) ShowWindow(search.found, SW_RESTORE);
  return SetForegroundWindow(search.found);
}

}  // namespace tavrel::shell

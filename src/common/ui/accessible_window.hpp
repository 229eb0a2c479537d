#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include "common/base/thread_owner.hpp"
#include "common/ui/accessible_list.hpp"
#include "common/win/com.hpp"

namespace tavrel::ui {

class AccessibleRoot;

// Shows a window's AccessibleList to Windows through MSAA: WM_GETOBJECT for the client area is answered with an
// IAccessible whose children are the list's controls. A reader in another process may hold that object after the
// window is gone; it then answers that it is disconnected. Owned by the window's thread.
class AccessibleWindow {
 public:
  AccessibleWindow(HWND hwnd, const AccessibleList& list);
  AccessibleWindow(const AccessibleWindow&) = delete;
  AccessibleWindow& operator=(const AccessibleWindow&) = delete;
  ~AccessibleWindow();

  // The answer to WM_GETOBJECT, or nothing for what the system answers itself (the frame, the caret, ...).
  std::optional<LRESULT> on_get_object(WPARAM wparam, LPARAM lparam);

 private:
  win::ComPtr<AccessibleRoot> root_;
  ThreadOwner owner_{"AccessibleWindow"};
};

}  // namespace tavrel::ui

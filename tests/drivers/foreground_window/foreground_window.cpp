// Prints the title of the window that Wine holds in front, whose thread the keyboard goes to: the window manager's
// active window is X's idea of the same, and the two can part.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/base/wide_win.hpp"

int main() {
  HWND front = GetForegroundWindow();
  if (!front) return 1;
  std::wstring title(512, L'\0');
  title.resize(static_cast<size_t>(GetWindowTextW(front, title.data(), static_cast<int>(title.size()))));
  std::fputs((tavrel::narrow(title) + "\n").c_str(), stdout);
  return 0;
}

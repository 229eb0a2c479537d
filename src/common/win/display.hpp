#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrel::win {

// One display of this machine, in physical pixels of the virtual desktop: its whole area, not the work area.
struct Display {
  HMONITOR monitor = nullptr;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::optional<unsigned> dpi;  // the effective DPI; none where Windows cannot say
};

// Every display, in Windows' enumeration order. One whose area cannot be read counts as 0,0 with no size.
std::vector<Display> list_displays();
// The display that holds the window, or the nearest one.
Display display_of(HWND window);

}  // namespace tavrel::win

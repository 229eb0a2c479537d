#include "common/win/display.hpp"

#include "common/win/library.hpp"

namespace tavrel::win {
namespace {

// GetDpiForMonitor lives in shcore.dll, which older systems lack; it is looked up once.
using DpiForMonitor = HRESULT WINAPI(HMONITOR, int, UINT*, UINT*);
constexpr int kEffectiveDpi = 0;

DpiForMonitor* dpi_for_monitor() {
  static const auto found = []() -> std::pair<std::optional<Library>, DpiForMonitor*> {
    auto shcore = Library::load_system(L"shcore.dll");
    if (!shcore) return {std::nullopt, nullptr};
    auto* function = shcore->find<DpiForMonitor>("GetDpiForMonitor");
    return {std::move(*shcore), function};
  }();
  return found.second;
}

Display describe(HMONITOR monitor) {
  Display display{.monitor = monitor};
  MONITORINFO info{.cbSize = sizeof(MONITORINFO)};
  if (GetMonitorInfoW(monitor, &info)) {
    display.x = info.rcMonitor.left;
    display.y = info.rcMonitor.top;
    display.width = static_cast<uint32_t>(info.rcMonitor.right - info.rcMonitor.left);
    display.height = static_cast<uint32_t>(info.rcMonitor.bottom - info.rcMonitor.top);
  }
  UINT dpi_x = 0, dpi_y = 0;
  if (DpiForMonitor* query = dpi_for_monitor(); query && SUCCEEDED(query(monitor, kEffectiveDpi, &dpi_x, &dpi_y))) {
    display.dpi = dpi_x;
  }
  return display;
}

BOOL CALLBACK add_display(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  reinterpret_cast<std::vector<Display>*>(list)->push_back(describe(monitor));
  return TRUE;
}

}  // namespace

std::vector<Display> list_displays() {
  std::vector<Display> displays;
  EnumDisplayMonitors(nullptr, nullptr, &add_display, reinterpret_cast<LPARAM>(&displays));
  return displays;
}

Display display_of(HWND window) { return describe(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)); }

}  // namespace tavrel::win

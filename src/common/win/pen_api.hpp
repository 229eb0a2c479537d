#pragma once

#include <windows.h>

namespace tavrel::win {

// The pointer calls that a pen needs, looked up in user32 at run time: systems without pen input (and Wine) lack
// some of them. Null when any is missing, and then a pen acts as Windows' own mouse. Found once per process.
struct PenApi {
  decltype(&GetPointerType) pointer_type = nullptr;
  decltype(&GetPointerPenInfo) pen_info = nullptr;
  decltype(&GetPointerPenInfoHistory) pen_history = nullptr;
  decltype(&GetPointerDeviceRects) device_rects = nullptr;

  static const PenApi* get();
};

}  // namespace tavrel::win

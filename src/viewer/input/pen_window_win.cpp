#include "viewer/input/pen_window_win.hpp"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "common/base/log.hpp"
#include "common/win/pen_api.hpp"

namespace tavrel::input {
namespace {

constexpr log::Target kLog{"vesk_client::pen"};
constexpr UINT_PTR kSubclassId = 0x50454E31;  // "PEN1"

wire::PenPhase phase_of(POINTER_FLAGS flags, bool leaving) {
  if (leaving) return wire::PenPhase::Away;
  if (flags & POINTER_FLAG_DOWN) return wire::PenPhase::Down;
  if (flags & POINTER_FLAG_UP) return wire::PenPhase::Up;
  if (flags & POINTER_FLAG_INCONTACT) return wire::PenPhase::Move;
  if (flags & POINTER_FLAG_INRANGE) return wire::PenPhase::Hover;
  return wire::PenPhase::Away;
}

// The high-resolution position where the device says how its surface maps onto the screen; else whole pixels.
std::pair<double, double> screen_position(const win::PenApi& api, const POINTER_INFO& pointer) {
  RECT device{}, display{};
  if (api.device_rects(pointer.sourceDevice, &device, &display) && device.right > device.left &&
      device.bottom > device.top) {
    const double x = display.left + static_cast<double>(pointer.ptHimetricLocation.x) * (display.right - display.left) /
                                        (device.right - device.left);
    const double y = display.top + static_cast<double>(pointer.ptHimetricLocation.y) * (display.bottom - display.top) /
                                       (device.bottom - device.top);
    return {x, y};
  }
  return {static_cast<double>(pointer.ptPixelLocation.x), static_cast<double>(pointer.ptPixelLocation.y)};
}

PenSample sample_of(const win::PenApi& api, HWND window, const POINTER_PEN_INFO& info, POINT origin, bool leaving) {
  const auto [x, y] = screen_position(api, info.pointerInfo);
  PenSample sample{.window = reinterpret_cast<uintptr_t>(window),
                   .x = x - origin.x,
                   .y = y - origin.y,
                   .phase = phase_of(info.pointerInfo.pointerFlags, leaving)};
  if (info.penMask & PEN_MASK_PRESSURE) sample.pressure = scale_pressure(info.pressure);
  if (info.penMask & (PEN_MASK_TILT_X | PEN_MASK_TILT_Y)) {
    sample.tilt = std::pair{clamp_tilt(info.tiltX), clamp_tilt(info.tiltY)};
  }
  if (info.penMask & PEN_MASK_ROTATION) sample.rotation = static_cast<uint16_t>(info.rotation % 360);
  if (info.penFlags & PEN_FLAG_BARREL) sample.buttons |= kPenBarrel;
  if (info.penFlags & PEN_FLAG_ERASER) sample.buttons |= kPenEraser;
  if (info.penFlags & PEN_FLAG_INVERTED) sample.buttons |= kPenInverted;
  return sample;
}

void read_samples(const win::PenApi& api, HWND window, UINT32 pointer, bool leaving, PenQueue& queue) {
  POINTER_PEN_INFO current{};
  if (!api.pen_info(pointer, &current)) return;
  std::vector<POINTER_PEN_INFO> records{current};
  if (!leaving) {
    UINT32 count = std::max<UINT32>(current.pointerInfo.historyCount, 1);
    std::vector<POINTER_PEN_INFO> history(count);
    if (api.pen_history(pointer, &count, history.data())) {
      history.resize(std::min<size_t>(count, history.size()));
      std::ranges::reverse(history);  // Windows gives the newest first
      records = std::move(history);
    }
  }
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  for (const POINTER_PEN_INFO& record : records) queue.push(sample_of(api, window, record, origin, leaving));
}

bool is_pen(const win::PenApi& api, UINT32 pointer) {
  POINTER_INPUT_TYPE type = PT_POINTER;
  return api.pointer_type(pointer, &type) && type == PT_PEN;
}

// The subclass's reference data is the queue that read_pen_on was given.
LRESULT CALLBACK pen_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data) {
  const win::PenApi* api = win::PenApi::get();
  PenQueue& queue = *reinterpret_cast<PenQueue*>(data);
  const auto pointer = static_cast<UINT32>(GET_POINTERID_WPARAM(wparam));
  switch (message) {
    case WM_POINTERUPDATE:
    case WM_POINTERDOWN:
    case WM_POINTERUP:
      if (api && is_pen(*api, pointer)) {
        read_samples(*api, window, pointer, false, queue);
        return 0;
      }
      break;
    case WM_POINTERLEAVE:
      if (api && is_pen(*api, pointer)) read_samples(*api, window, pointer, true, queue);
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, &pen_window_proc, kSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

}  // namespace

bool read_pen_on(HWND window, PenQueue& queue) {
  if (win::PenApi::get() &&
      SetWindowSubclass(window, &pen_window_proc, kSubclassId, reinterpret_cast<DWORD_PTR>(&queue))) {
    kLog.info("pen: this window reads the pen itself (pressure, tilt, eraser, barrel button)");
    return true;
  }
  kLog.warn("pen: could not read the pen on this window; a pen does nothing here");
  return false;
}

}  // namespace tavrel::input

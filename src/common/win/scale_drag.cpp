#include "common/win/scale_drag.hpp"

#include <commctrl.h>

#include <format>
#include <memory>
#include <string>
#include <utility>

#include "common/base/log.hpp"
#include "common/base/panic.hpp"

namespace tavrel::win {
namespace {

constexpr log::Target kInstallLog{"vesk_scale_drag"};
constexpr log::Target kLandingLog{"vesk_scale_drag::imp"};
constexpr UINT_PTR kSubclassId = 0x5C41E0D0;

std::string box_text(const Rect<int32_t>& box) {
  return std::format("{},{},{},{}", box.x, box.y, box.width, box.height);
}

// The state of one window, owned by its subclass until WM_NCDESTROY.
struct Watch {
  ScaleDragState state;
  bool in_use = false;  // the procedure re-enters for nested messages, but never while it holds the state
};

// Holds the state for one short use; a use inside another is our own broken invariant.
class Use {
 public:
  explicit Use(Watch& watch) : watch_(watch) {
    if (std::exchange(watch_.in_use, true)) panic("the display-drag state is already in use");
  }
  ~Use() { watch_.in_use = false; }
  ScaleDragState* operator->() const { return &watch_.state; }

 private:
  Watch& watch_;
};

void correct_position(Watch& watch, WINDOWPOS& position) {
  const Rect<int32_t> asked{position.x, position.y, position.cx, position.cy};
  const bool keeps = (position.flags & SWP_NOSIZE) || (position.flags & SWP_NOMOVE);
  const Rect<int32_t> place = Use(watch)->position_changing(asked, keeps);
  if (place == asked) return;
  kLandingLog.debug("window: landed where Windows suggests after a scale change",
                    {{"asked", box_text(asked)}, {"place", box_text(place)}});
  position.x = place.x;
  position.y = place.y;
  position.cx = place.width;
  position.cy = place.height;
}

LRESULT CALLBACK drag_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR data) {
  auto& watch = *reinterpret_cast<Watch*>(data);
  switch (message) {
    case WM_ENTERSIZEMOVE:
      Use(watch)->enter_size_move();
      break;
    case WM_EXITSIZEMOVE:
      Use(watch)->exit_size_move();
      break;
    case WM_DPICHANGED: {
      if (lparam == 0) break;
      const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
      Use(watch)->dpi_changed(
          {suggested.left, suggested.top, suggested.right - suggested.left, suggested.bottom - suggested.top});
      const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
      Use(watch)->dpi_handled();
      return result;
    }
    case WM_WINDOWPOSCHANGING:
      if (lparam != 0) correct_position(watch, *reinterpret_cast<WINDOWPOS*>(lparam));
      break;
    case WM_NCDESTROY: {
      const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
      RemoveWindowSubclass(window, &drag_proc, kSubclassId);
      const std::unique_ptr<Watch> owned(&watch);  // the subclass owned it since watch_display_drags
      return result;
    }
    default:
      break;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

}  // namespace

Rect<int32_t> ScaleDragState::position_changing(Rect<int32_t> asked, bool keeps_size_or_place) {
  if (keeps_size_or_place || pending_.empty()) return asked;
  Pending& top = pending_.back();
  const Rect<int32_t> place = top.in_drag ? top.suggested : asked;
  top.in_drag = false;
  return place;
}

void watch_display_drags(HWND window, std::string_view label) {
  auto watch = std::make_unique<Watch>();
  if (!SetWindowSubclass(window, &drag_proc, kSubclassId, reinterpret_cast<DWORD_PTR>(watch.get()))) {
    kInstallLog.warn("window: could not watch drags across displays: SetWindowSubclass refused", {{"window", label}});
    return;
  }
  (void)watch.release();  // the subclass owns it now
  kInstallLog.debug("window: a drag across displays lands where Windows suggests", {{"window", label}});
}

}  // namespace tavrel::win

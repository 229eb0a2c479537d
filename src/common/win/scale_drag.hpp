#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/base/rect.hpp"

// When a window is dragged onto a display of another scale, Windows suggests a rectangle with WM_DPICHANGED, and the
// move that the window then makes for itself must take exactly that rectangle, or the window jumps under the
// pointer. The watch sits in front of the window's own procedure.
namespace tavrel::win {

// Plain code: the state of one watched window, driven by its messages. On the window's thread.
class ScaleDragState {
 public:
  void enter_size_move() { in_size_move_ = true; }
  void exit_size_move() { in_size_move_ = false; }
  // WM_DPICHANGED nests: each one pushes for as long as it is handled.
  void dpi_changed(Rect<int32_t> suggested) { pending_.push_back({in_size_move_, suggested}); }
  void dpi_handled() { pending_.pop_back(); }
  // A WM_WINDOWPOSCHANGING: the place it must take. Only the first real move of one scale change in a drag is
  // corrected; a move that keeps the size or the place changes nothing and leaves the correction for the next.
  Rect<int32_t> position_changing(Rect<int32_t> asked, bool keeps_size_or_place);

 private:
  struct Pending {
    bool in_drag = false;
    Rect<int32_t> suggested;
  };
  bool in_size_move_ = false;
  std::vector<Pending> pending_;
};

// Subclasses the window; `label` names it in the log. A refusal is a warning and the window goes on without.
void watch_display_drags(HWND window, std::string_view label);

}  // namespace tavrel::win

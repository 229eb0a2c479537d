#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

#include "common/base/error.hpp"
#include "common/base/scope.hpp"
#include "common/base/thread_owner.hpp"

namespace tavrel::win {

// A pointer shape made from straight (not premultiplied) RGBA pixels, rows from the top. Owned by the thread that
// shows it.
class CustomCursor {
 public:
  // Refuses a bitmap of no size, one whose bytes do not match its size, and a hotspot outside it.
  static Result<CustomCursor> create(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, uint32_t hotspot_x,
                                     uint32_t hotspot_y);
  HCURSOR get() const {
    owner_.check();
    return cursor_.get();
  }

 private:
  explicit CustomCursor(HCURSOR cursor) : cursor_(cursor) {}

  Owned<HICON__, DestroyIcon> cursor_;

 private:
  ThreadOwner owner_{"CustomCursor"};
};

// The system's pointer width in pixels; 32 when it says nothing useful.
uint32_t system_cursor_size();

}  // namespace tavrel::win

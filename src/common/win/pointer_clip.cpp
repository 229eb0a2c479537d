#include "common/win/pointer_clip.hpp"

#include "common/base/os_error.hpp"

namespace tavrel::win {

Result<> clip_pointer(const std::optional<RECT>& bounds) {
  if (bounds) {
    RECT current{};
    if (GetClipCursor(&current) && EqualRect(&current, &*bounds)) return {};
  }
  SetLastError(0);
  if (ClipCursor(bounds ? &*bounds : nullptr)) return {};
  // Some systems report a failure and leave no error behind; the clip is in force then.
  if (GetLastError() == 0) return {};
  return fail(last_os_error());
}

}  // namespace tavrel::win

#include "common/win/pen_api.hpp"

#include <optional>

#include "common/win/library.hpp"

namespace tavrel::win {

const PenApi* PenApi::get() {
  static const std::optional<PenApi> api = []() -> std::optional<PenApi> {
    // user32 is loaded in every windowed process; the module is only named here, never freed.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return std::nullopt;
    const auto find = [&]<class Function>(Function*& slot, const char* name) {
      slot = reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
      return slot != nullptr;
    };
    PenApi found;
    if (!find(found.pointer_type, "GetPointerType") || !find(found.pen_info, "GetPointerPenInfo") ||
        !find(found.pen_history, "GetPointerPenInfoHistory") || !find(found.device_rects, "GetPointerDeviceRects")) {
      return std::nullopt;
    }
    return found;
  }();
  return api ? &*api : nullptr;
}

}  // namespace tavrel::win

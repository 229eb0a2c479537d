#include "common/win/clipboard_text.hpp"

#include <chrono>
#include <cstring>
#include <thread>

#include "common/base/os_error.hpp"
#include "common/base/scope.hpp"
#include "common/base/wide_win.hpp"

namespace tavrel::win {

bool open_clipboard(HWND owner) {
  constexpr int kAttempts = 10;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (OpenClipboard(owner)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

Result<> put_text_on_clipboard(HWND owner, std::string_view text) {
  const std::wstring units = widen(text);
  const size_t size = (units.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return fail(last_os_error().context("making room for the clipboard's text"));
  void* locked = GlobalLock(memory);
  if (!locked) {
    GlobalFree(memory);
    return fail(last_os_error().context("making room for the clipboard's text"));
  }
  std::memcpy(locked, units.c_str(), size);
  GlobalUnlock(memory);
  if (!open_clipboard(owner)) {
    GlobalFree(memory);
    return fail(last_os_error().context("opening the clipboard"));
  }
  EmptyClipboard();
  const bool taken = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;  // the clipboard owns it when taken
  const auto failure = taken ? std::nullopt : std::optional(last_os_error());
  CloseClipboard();
  if (!taken) {
    GlobalFree(memory);
    return fail(failure->context("putting the text on the clipboard"));
  }
  return {};
}

}  // namespace tavrel::win

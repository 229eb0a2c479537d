#include "redirect/clipboard/windows_clipboard.hpp"

#include <windows.h>

#include <cstring>
#include <thread>

#include "common/base/log.hpp"
#include "common/base/scope.hpp"
#include "common/base/wide_win.hpp"
#include "redirect/clipboard/clipboard_text.hpp"

namespace tavrel::clipboard {

namespace {

constexpr log::Target kLog{"vesk_client::clipboard"};
constexpr int kOpenAttempts = 10;
constexpr auto kOpenRetry = std::chrono::milliseconds(5);

// Another program may hold the clipboard for a moment; about 50 ms of retries, then this poll is skipped.
bool open_clipboard() {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (OpenClipboard(nullptr)) return true;
    std::this_thread::sleep_for(kOpenRetry);
  }
  kLog.debug("clipboard: another process is holding the lock; skipping this poll");
  return false;
}

std::optional<std::string> read_open_clipboard() {
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data == nullptr) return std::nullopt;
  const auto* units = static_cast<const char16_t*>(GlobalLock(data));
  if (units == nullptr) return std::nullopt;
  // Bounded by the block's size: a block without a terminator must not be read past its end.
  std::string text = text_from_block({units, GlobalSize(data) / sizeof(char16_t)});
  GlobalUnlock(data);
  if (text.empty()) return std::nullopt;
  return text;
}

void write_open_clipboard(const std::u16string& units) {
  if (!EmptyClipboard()) return;
  const size_t size = (units.size() + 1) * sizeof(char16_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) {
    kLog.debug("clipboard: could not allocate for a write");
    return;
  }
  void* target = GlobalLock(block);
  if (target == nullptr) {
    GlobalFree(block);
    return;
  }
  std::memset(target, 0, size);
  std::memcpy(target, units.data(), units.size() * sizeof(char16_t));
  GlobalUnlock(block);
  if (SetClipboardData(CF_UNICODETEXT, block) == nullptr) {
    kLog.debug("clipboard: SetClipboardData refused the write");
    GlobalFree(block);
  }  // otherwise the block is the system's
}

class WindowsClipboard final : public media::ClipboardBackend {
 public:
  std::optional<std::string> read_text() override {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return std::nullopt;
    if (!open_clipboard()) return std::nullopt;
    const OnExit close([] { CloseClipboard(); });
    return read_open_clipboard();
  }

  void write_text(std::string_view text) override {
    const std::u16string units = to_utf16(text);
    if (!open_clipboard()) return;
    const OnExit close([] { CloseClipboard(); });
    write_open_clipboard(units);
  }
};

}  // namespace

std::shared_ptr<media::ClipboardBackend> system_clipboard() { return std::make_shared<WindowsClipboard>(); }

}  // namespace tavrel::clipboard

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
  // A clipboard that has not changed since the last read answers that read again without being opened: a poll
  // that held it open several times a second made another program's copy fail when its open came then.
  std::optional<std::string> read_text() override {
    const DWORD sequence = GetClipboardSequenceNumber();  // before the read: a change during it is read next time
    if (sequence != 0 && sequence == read_sequence_) return read_;
    std::optional<std::string> text;
    if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
      if (!open_clipboard()) return std::nullopt;
      const OnExit close([] { CloseClipboard(); });
      text = read_open_clipboard();
      if (!text) return std::nullopt;  // its owner may not have rendered it this time: it is asked again
    }
    read_sequence_ = sequence;
    read_ = text;
    return text;
  }

  void write_text(std::string_view text) override {
    const std::u16string units = to_utf16(text);
    if (!open_clipboard()) return;
    const OnExit close([] { CloseClipboard(); });
    write_open_clipboard(units);
  }

 private:
  DWORD read_sequence_ = 0;  // the clipboard's change count at the last whole read; 0 before the first
  std::optional<std::string> read_;
};

}  // namespace

std::shared_ptr<media::ClipboardBackend> system_clipboard() { return std::make_shared<WindowsClipboard>(); }

}  // namespace tavrel::clipboard

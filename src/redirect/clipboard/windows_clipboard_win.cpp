#include "redirect/clipboard/windows_clipboard.hpp"

#include <windows.h>

#include <cstring>

#include "common/base/log.hpp"
#include "common/base/scope.hpp"
#include "common/base/wide_win.hpp"
#include "common/win/clipboard_text.hpp"
#include "redirect/clipboard/clipboard_text.hpp"

namespace tavrel::clipboard {

namespace {

constexpr log::Target kLog{"vesk_client::clipboard"};
// Another program may hold the clipboard for a moment; after a few tries this poll is skipped.
bool open_clipboard() {
  if (win::open_clipboard(nullptr)) return true;
  kLog.debug("clipboard: another process is holding the lock; skipping this poll");
  return false;
}

// The clipboard's text, perhaps empty; nothing when its data could not be had.
std::optional<std::string> read_open_clipboard() {
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (data == nullptr) return std::nullopt;
  const auto* units = static_cast<const char16_t*>(GlobalLock(data));
  if (units == nullptr) return std::nullopt;
  // Bounded by the block's size: a block without a terminator must not be read past its end.
  std::string text = text_from_block({units, GlobalSize(data) / sizeof(char16_t)});
  GlobalUnlock(data);
  return text;
}

std::optional<std::string> unless_empty(std::string text) {
  return text.empty() ? std::nullopt : std::optional(std::move(text));
}

// True once the text is the clipboard's.
bool write_open_clipboard(const std::u16string& units) {
  if (!EmptyClipboard()) return false;
  const size_t size = (units.size() + 1) * sizeof(char16_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) {
    kLog.debug("clipboard: could not allocate for a write");
    return false;
  }
  void* target = GlobalLock(block);
  if (target == nullptr) {
    GlobalFree(block);
    return false;
  }
  std::memset(target, 0, size);
  std::memcpy(target, units.data(), units.size() * sizeof(char16_t));
  GlobalUnlock(block);
  if (SetClipboardData(CF_UNICODETEXT, block) == nullptr) {
    kLog.debug("clipboard: SetClipboardData refused the write");
    GlobalFree(block);
    return false;
  }
  return true;  // the block is the system's
}

class WindowsClipboard final : public lanes::ClipboardBackend {
 public:
  // The clipboard is opened to read only what this one has neither read nor written: a poll that held it open
  // several times a second, or right after each write, made another program's copy fail when its open came then.
  std::optional<std::string> read_text() override {
    const DWORD sequence = GetClipboardSequenceNumber();  // before the read: a change during it is read next time
    if (sequence != 0 && sequence == known_sequence_) return known_;
    std::optional<std::string> text;
    if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
      if (!open_clipboard()) return std::nullopt;
      const OnExit close([] { CloseClipboard(); });
      auto read = read_open_clipboard();
      if (!read) return std::nullopt;  // its owner may not have rendered it this time: it is asked again
      text = unless_empty(std::move(*read));
    }
    know(sequence, std::move(text));
    return known_;
  }

  void write_text(std::string_view text) override {
    const std::u16string units = to_utf16(text);
    if (!open_clipboard()) return;
    bool written = false;
    {
      const OnExit close([] { CloseClipboard(); });
      written = write_open_clipboard(units);
    }
    if (!written) return;
    // The count is taken after the close, which moves it too. A program that changed the clipboard before the count
    // was taken owns it with its window; one after it moved the count on, and its text is read at the next poll.
    const DWORD sequence = GetClipboardSequenceNumber();
    if (GetClipboardOwner() != nullptr) return;
    know(sequence, unless_empty(text_from_block(units)));
  }

 private:
  void know(DWORD sequence, std::optional<std::string> text) {
    known_sequence_ = sequence;
    known_ = std::move(text);
  }

  DWORD known_sequence_ = 0;  // the clipboard's change count when it last held known_; 0 for none
  std::optional<std::string> known_;
};

}  // namespace

std::shared_ptr<lanes::ClipboardBackend> system_clipboard() { return std::make_shared<WindowsClipboard>(); }

}  // namespace tavrel::clipboard

#include "stream/media/clipboard_watcher.hpp"

namespace tavrel::media {

namespace {

constexpr uint8_t kHostToViewer = 1;
constexpr uint8_t kViewerToHost = 2;

bool permits(ClipboardDirection direction, uint8_t bit) { return (static_cast<uint8_t>(direction) & bit) != 0; }

}  // namespace

std::atomic<WindowFocus>& window_focus() {
  static std::atomic<WindowFocus> focus{WindowFocus::Unknown};
  return focus;
}

void set_window_focused(bool focused) {
  window_focus().store(focused ? WindowFocus::Focused : WindowFocus::Elsewhere, std::memory_order_relaxed);
}

std::string_view refusal_reason(ApplyOutcome outcome) {
  switch (outcome) {
    case ApplyOutcome::Done:
      return "";
    case ApplyOutcome::DirectionRefused:
      return "clipboard direction not permitted";
    case ApplyOutcome::TooLarge:
      return "clipboard payload too large";
  }
  return "";
}

std::string fold_line_breaks(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    folded.push_back(text[i]);
  }
  return folded;
}

std::string windows_line_breaks(std::string_view text) {
  std::string converted;
  converted.reserve(text.size() + text.size() / 16);
  for (const char c : fold_line_breaks(text)) {
    if (c == '\n') converted.push_back('\r');
    converted.push_back(c);
  }
  return converted;
}

std::optional<std::string> ClipboardWatcher::poll() {
  if (!permits(direction_, kViewerToHost)) return std::nullopt;
  if (window_focus().load(std::memory_order_relaxed) == WindowFocus::Elsewhere) return std::nullopt;
  auto text = backend_->read_text();
  if (!text || text->empty()) return std::nullopt;
  std::string folded = fold_line_breaks(*text);
  if (folded.size() > kClipboardTextMax || folded == last_text_) return std::nullopt;
  last_text_ = folded;
  return folded;
}

ApplyOutcome ClipboardWatcher::apply(std::string_view text) {
  if (!permits(direction_, kHostToViewer)) return ApplyOutcome::DirectionRefused;
  if (text.size() > kClipboardTextMax) return ApplyOutcome::TooLarge;
  // Remembered as the next poll will read it back, folded: a host text with CR LF is then not echoed altered.
  last_text_ = fold_line_breaks(text);
  backend_->write_text(windows_line_breaks(text));
  return ApplyOutcome::Done;
}

}  // namespace tavrel::media

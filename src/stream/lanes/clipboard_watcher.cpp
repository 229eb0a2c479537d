#include "stream/lanes/clipboard_watcher.hpp"

#include <utility>

#include "common/base/log.hpp"

namespace tavrel::lanes {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};

constexpr uint8_t kHostToViewer = 1;
constexpr uint8_t kViewerToHost = 2;

bool permits(ClipboardDirection direction, uint8_t bit) { return (static_cast<uint8_t>(direction) & bit) != 0; }

}  // namespace

void KeyboardFocus::set(bool focused, Instant now) {
  if (focused) {
    state_.store(WindowFocus::Focused, std::memory_order_release);
    return;
  }
  const WindowFocus was = state_.load(std::memory_order_relaxed);
  if (was == WindowFocus::Elsewhere) return;
  const Instant lost = was == WindowFocus::Focused ? now : now - kHostUpdateGrace - Duration(1);
  lost_at_.store(lost.time_since_epoch().count(), std::memory_order_relaxed);
  state_.store(WindowFocus::Elsewhere, std::memory_order_release);
}

std::string_view refusal_reason(ApplyOutcome outcome) {
  switch (outcome) {
    case ApplyOutcome::Done:
    case ApplyOutcome::Held:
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

std::optional<std::string> ClipboardWatcher::poll(Instant now) {
  if (held_ && may_write(now)) {
    kLog.info("clipboard: a Tavrel window has the keyboard again; applying the host's held update");
    write(*std::exchange(held_, std::nullopt));
  }
  if (!permits(direction_, kViewerToHost)) return std::nullopt;
  if (focus() == WindowFocus::Elsewhere) return std::nullopt;
  auto text = backend_->read_text();
  if (!text || text->empty()) return std::nullopt;
  std::string folded = fold_line_breaks(*text);
  if (folded.size() > kClipboardTextMax || folded == last_text_) return std::nullopt;
  last_text_ = folded;
  return folded;
}

ApplyOutcome ClipboardWatcher::apply(std::string_view text, Instant now) {
  if (!permits(direction_, kHostToViewer)) return ApplyOutcome::DirectionRefused;
  if (text.size() > kClipboardTextMax) return ApplyOutcome::TooLarge;
  if (!may_write(now)) {
    if (!held_) kLog.info("clipboard: holding the host's update until a Tavrel window has the keyboard");
    held_ = std::string(text);  // a newer one replaces it: only the last would have stayed on the clipboard
    return ApplyOutcome::Held;
  }
  held_.reset();  // older than this one
  write(text);
  return ApplyOutcome::Done;
}

// A window of ours has the keyboard, or the last one lost it a moment ago. Before any window has said (none made
// yet, or one that never came to the front) nobody is known to be working in the session.
bool ClipboardWatcher::may_write(Instant now) const {
  switch (focus()) {
    case WindowFocus::Focused:
      return true;
    case WindowFocus::Unknown:
      return false;
    case WindowFocus::Elsewhere:
      break;
  }
  return now - focus_->lost_at() <= kHostUpdateGrace;
}

void ClipboardWatcher::write(std::string_view text) {
  // Remembered as the next poll will read it back, folded: a host text with CR LF is then not echoed altered.
  last_text_ = fold_line_breaks(text);
  backend_->write_text(windows_line_breaks(text));
}

}  // namespace tavrel::lanes

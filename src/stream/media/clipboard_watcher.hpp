#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "stream/media/clipboard_backend.hpp"
#include "stream/media/clipboard_limit.hpp"

// Which clipboard text crosses between this computer and the host. One watcher per session knows the session's
// direction and the last text that crossed either way, so that what came from the host is never sent back. Used by
// one task at a time, under the lock of whoever shares it.
namespace tavrel::media {

inline constexpr size_t kClipboardTextMax = 1'048'576;

// Whether a session window has the keyboard focus: 0 not known yet, 1 no, 2 yes. Written by the window's thread,
// read without a lock by the watcher; a stale read only delays one poll.
enum class WindowFocus : uint8_t { Unknown = 0, Elsewhere = 1, Focused = 2 };
std::atomic<WindowFocus>& window_focus();
void set_window_focused(bool focused);

enum class ApplyOutcome { Done, DirectionRefused, TooLarge };
std::string_view refusal_reason(ApplyOutcome outcome);  // "clipboard direction not permitted", ...

// Line breaks as the wire carries them (single line feeds), and as the Windows clipboard holds them.
std::string fold_line_breaks(std::string_view text);
std::string windows_line_breaks(std::string_view text);

class ClipboardWatcher {
 public:
  ClipboardWatcher(std::shared_ptr<ClipboardBackend> backend, ClipboardDirection direction)
      : backend_(std::move(backend)), direction_(direction) {}

  // The local text to send to the host: when this direction is permitted, a session window may have the focus,
  // and the text is new and within the size limit.
  std::optional<std::string> poll();
  // Puts the host's text on the local clipboard, or says why not.
  ApplyOutcome apply(std::string_view text);

  ClipboardDirection direction() const { return direction_; }

 private:
  std::shared_ptr<ClipboardBackend> backend_;
  ClipboardDirection direction_;
  std::optional<std::string> last_text_;  // folded, whichever way it crossed
};

}  // namespace tavrel::media

#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/time.hpp"
#include "stream/lanes/clipboard_backend.hpp"
#include "stream/lanes/clipboard_limit.hpp"

// Which clipboard text crosses between this computer and the host. One watcher per session knows the session's
// direction and the last text that crossed either way, so that what came from the host is never sent back. Used by
// one task at a time, under the lock of whoever shares it.
namespace tavrel::lanes {

inline constexpr size_t kClipboardTextMax = 1'048'576;

// Whether a session window has the keyboard focus: 0 not known yet, 1 no, 2 yes. Written by the window's thread,
// read without a lock by the watcher; a stale read only delays one poll or one host update.
enum class WindowFocus : uint8_t { Unknown = 0, Elsewhere = 1, Focused = 2 };
std::atomic<WindowFocus>& window_focus();
// Given when the window saw the change; the moment the last viewer window lost the keyboard is kept with it.
void set_window_focused(bool focused, Instant now);

// How long after the last viewer window lost the keyboard a host update still lands at once: a person copies on the
// remote desktop and then clicks a window of this computer.
inline constexpr Duration kHostUpdateGrace = 3s;

enum class ApplyOutcome { Done, Held, DirectionRefused, TooLarge };
std::string_view refusal_reason(ApplyOutcome outcome);  // "clipboard direction not permitted", ...

// Line breaks as the wire carries them (single line feeds), and as the Windows clipboard holds them.
std::string fold_line_breaks(std::string_view text);
std::string windows_line_breaks(std::string_view text);

class ClipboardWatcher {
 public:
  ClipboardWatcher(std::shared_ptr<ClipboardBackend> backend, ClipboardDirection direction)
      : backend_(std::move(backend)), direction_(direction) {}

  // The local text to send to the host: when this direction is permitted, a session window may have the focus,
  // and the text is new and within the size limit. A host update held back meanwhile is put on the clipboard first,
  // once a viewer window has the keyboard.
  std::optional<std::string> poll(Instant now);
  // Puts the host's text on the local clipboard, or says why not. While no viewer window has the keyboard (nor had
  // it in the last few seconds) the text is held instead, only the newest, so that a host cannot replace what the
  // person copies in another program and is about to paste there.
  ApplyOutcome apply(std::string_view text, Instant now);

  ClipboardDirection direction() const { return direction_; }

 private:
  bool may_write(Instant now) const;
  void write(std::string_view text);

  std::shared_ptr<ClipboardBackend> backend_;
  ClipboardDirection direction_;
  std::optional<std::string> last_text_;  // folded, whichever way it crossed
  std::optional<std::string> held_;       // the host's newest update, waiting for the keyboard
};

}  // namespace tavrel::lanes

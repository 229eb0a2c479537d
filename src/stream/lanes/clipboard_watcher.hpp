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

// Whether a viewer window has the keyboard focus: 0 not known yet, 1 no, 2 yes.
enum class WindowFocus : uint8_t { Unknown = 0, Elsewhere = 1, Focused = 2 };

// The one fact "a viewer window has the keyboard", with the moment the last one lost it. Written by the windows'
// thread when a window gains or loses the keyboard; read without a lock by the session's clipboard and by the
// security-key worker, where a stale read only delays one poll, one host update or one call.
class KeyboardFocus {
 public:
  // Given when the window saw it. Only the change counts: a second report that no window has it keeps the moment
  // it was lost, and a first report that no window has it loses nothing, so it opens no grace for host updates.
  void set(bool focused, Instant now);
  WindowFocus state() const { return state_.load(std::memory_order_acquire); }
  bool has_keyboard() const { return state() == WindowFocus::Focused; }
  // When the last window lost the keyboard; meaningful while the state is Elsewhere.
  Instant lost_at() const { return Instant(Duration(lost_at_.load(std::memory_order_relaxed))); }

 private:
  std::atomic<WindowFocus> state_{WindowFocus::Unknown};
  std::atomic<Clock::rep> lost_at_{0};  // written before the state says Elsewhere
};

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
  // Without `focus` no window is known to have the keyboard, ever.
  ClipboardWatcher(std::shared_ptr<ClipboardBackend> backend, ClipboardDirection direction,
                   std::shared_ptr<const KeyboardFocus> focus)
      : backend_(std::move(backend)), direction_(direction), focus_(std::move(focus)) {}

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
  WindowFocus focus() const { return focus_ ? focus_->state() : WindowFocus::Unknown; }

  std::shared_ptr<ClipboardBackend> backend_;
  ClipboardDirection direction_;
  std::shared_ptr<const KeyboardFocus> focus_;
  std::optional<std::string> last_text_;  // folded, whichever way it crossed
  std::optional<std::string> held_;       // the host's newest update, waiting for the keyboard
};

}  // namespace tavrel::lanes

#include "redirect/webauthn/window_prompt.hpp"

#include <atomic>
#include <mutex>

namespace tavrel::webauthn {
namespace {

// Process-wide, as there is one person and one set of session windows: written by the window thread, read by the
// worker.
std::atomic<bool> session_window_focused{false};

struct PendingPrompt {
  std::mutex mutex;
  std::optional<std::string> text;
};

PendingPrompt& pending() {
  static PendingPrompt slot;
  return slot;
}

}  // namespace

bool WindowPrompt::window_in_front() const { return session_window_focused.load(std::memory_order_relaxed); }

void WindowPrompt::show(std::string text) {
  const std::scoped_lock lock(pending().mutex);
  pending().text = std::move(text);
}

void set_session_window_focused(bool focused) { session_window_focused.store(focused, std::memory_order_relaxed); }

std::optional<std::string> take_pending_prompt() {
  const std::scoped_lock lock(pending().mutex);
  return std::exchange(pending().text, std::nullopt);
}

}  // namespace tavrel::webauthn

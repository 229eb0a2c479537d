#include "redirect/webauthn/window_prompt.hpp"

#include <atomic>
#include <mutex>

namespace tavrel::webauthn {
namespace {

// Process-wide, as there is one person and one set of session windows: written by the window thread, read by the
// worker.
std::atomic<bool> session_window_focused{false};

struct Slot {
  std::mutex mutex;
  std::optional<PendingPrompt> prompt;
  bool asking = false;
};

Slot& slot() {
  static Slot slot;
  return slot;
}

}  // namespace

bool WindowPrompt::window_in_front() const { return session_window_focused.load(std::memory_order_relaxed); }

void WindowPrompt::show(std::string text) {
  const std::scoped_lock lock(slot().mutex);
  slot().prompt = PendingPrompt{std::move(text), false};
}

void WindowPrompt::hold(std::string text) {
  const std::scoped_lock lock(slot().mutex);
  slot().prompt = PendingPrompt{std::move(text), true};
  slot().asking = true;
}

void WindowPrompt::let_go() {
  const std::scoped_lock lock(slot().mutex);
  slot().asking = false;
}

void set_session_window_focused(bool focused) { session_window_focused.store(focused, std::memory_order_relaxed); }

std::optional<PendingPrompt> take_pending_prompt() {
  const std::scoped_lock lock(slot().mutex);
  return std::exchange(slot().prompt, std::nullopt);
}

bool authenticators_asking() {
  const std::scoped_lock lock(slot().mutex);
  return slot().asking;
}

}  // namespace tavrel::webauthn

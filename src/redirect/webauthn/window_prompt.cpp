#include "redirect/webauthn/window_prompt.hpp"

#include <utility>

namespace tavrel::webauthn {

void PromptSlot::put(PendingPrompt prompt) {
  const std::scoped_lock lock(mutex_);
  if (prompt.held) asking_ = true;
  prompt_ = std::move(prompt);
}

void PromptSlot::let_go() {
  const std::scoped_lock lock(mutex_);
  asking_ = false;
}

std::optional<PendingPrompt> PromptSlot::take() {
  const std::scoped_lock lock(mutex_);
  return std::exchange(prompt_, std::nullopt);
}

bool PromptSlot::authenticators_asking() const {
  const std::scoped_lock lock(mutex_);
  return asking_;
}

bool WindowPrompt::window_in_front() const { return focus_->has_keyboard(); }

void WindowPrompt::show(std::string text) { slot_->put({std::move(text), false}); }

void WindowPrompt::hold(std::string text) { slot_->put({std::move(text), true}); }

void WindowPrompt::let_go() { slot_->let_go(); }

}  // namespace tavrel::webauthn

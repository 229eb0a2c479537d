#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "redirect/webauthn/security_key_worker.hpp"
#include "stream/lanes/clipboard_watcher.hpp"

// How the security-key worker reaches the person: through the session window, which writes whether a viewer window
// has the keyboard when that changes and takes the newest prompt once per pass of its loop.
namespace tavrel::webauthn {

struct PendingPrompt {
  std::string text;
  bool held = false;  // to stay while the authenticators ask
};

// The newest prompt the worker left for the window, and whether a held prompt's call still runs: one for the
// session window, written by the worker and taken by the window's thread.
class PromptSlot {
 public:
  void put(PendingPrompt prompt);
  void let_go();
  std::optional<PendingPrompt> take();
  bool authenticators_asking() const;

 private:
  mutable std::mutex mutex_;
  std::optional<PendingPrompt> prompt_;
  bool asking_ = false;
};

class WindowPrompt final : public PersonPrompt {
 public:
  WindowPrompt(std::shared_ptr<const lanes::KeyboardFocus> focus, std::shared_ptr<PromptSlot> slot)
      : focus_(std::move(focus)), slot_(std::move(slot)) {}

  bool window_in_front() const override;
  void show(std::string text) override;  // replaces a prompt that the window has not taken yet
  void hold(std::string text) override;  // the same, and marks the authenticators asking
  void let_go() override;

 private:
  std::shared_ptr<const lanes::KeyboardFocus> focus_;
  std::shared_ptr<PromptSlot> slot_;
};

}  // namespace tavrel::webauthn

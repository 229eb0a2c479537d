#pragma once

#include <optional>
#include <string>

#include "redirect/webauthn/security_key_worker.hpp"

// How the security-key worker reaches the person: through the session window, which writes whether it has the
// keyboard after each batch of its events and takes the newest prompt once per pass of its loop.
namespace tavrel::webauthn {

class WindowPrompt final : public PersonPrompt {
 public:
  bool window_in_front() const override;
  void show(std::string text) override;  // replaces a prompt that the window has not taken yet
  void hold(std::string text) override;  // the same, and marks the authenticators asking
  void let_go() override;
};

struct PendingPrompt {
  std::string text;
  bool held = false;  // to stay while the authenticators ask
};

// The window's side, on its own thread.
void set_session_window_focused(bool focused);
std::optional<PendingPrompt> take_pending_prompt();
// Whether a held prompt's call still runs.
bool authenticators_asking();

}  // namespace tavrel::webauthn

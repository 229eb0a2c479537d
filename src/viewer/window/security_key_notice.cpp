#include "viewer/window/security_key_notice.hpp"

#include <utility>

#include "redirect/webauthn/window_prompt.hpp"

namespace tavrel::window {

bool take_security_key_notice(NoticeBoard& board, webauthn::PromptSlot& prompts, Instant now) {
  bool changed = false;
  if (auto prompt = prompts.take()) {
    prompt->held ? board.hold(std::move(prompt->text), now) : board.show(std::move(prompt->text), now);
    changed = true;
  }
  if (board.held() && !prompts.authenticators_asking()) changed = board.let_go(now) || changed;
  return changed;
}

}  // namespace tavrel::window

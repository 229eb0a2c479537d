#pragma once

#include "common/base/time.hpp"
#include "redirect/webauthn/window_prompt.hpp"
#include "viewer/window/notice_board.hpp"

namespace tavrel::window {

// Takes the security-key worker's newest text, once per pass of the window's loop: the one that names the page the
// authenticators ask for holds the board for as long as they ask, and the board lets go once the call is over. True
// when what shows changed.
bool take_security_key_notice(NoticeBoard& board, webauthn::PromptSlot& prompts, Instant now);

}  // namespace tavrel::window

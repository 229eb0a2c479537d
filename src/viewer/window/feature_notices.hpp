#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/base/time.hpp"
#include "redirect/usb/usb_session.hpp"
#include "redirect/webauthn/window_prompt.hpp"
#include "viewer/window/notice_board.hpp"

namespace tavrel::window {

// Where the file service leaves its newest notice for the window; none while no session has one.
using FileNotice = std::function<std::optional<std::string>()>;

// What the features left for the person, taken once per pass of the window's loop in this order: the security-key
// prompt, the file notice, then the oldest USB notice. Each one taken replaces what the board shows, so when several
// came in one pass the last of them shows. A prompt that holds the board keeps it; the newest of the others shows
// once its call is over. True when anything was taken or the board let go.
bool take_feature_notices(NoticeBoard& board, const FileNotice& file_notice, webauthn::PromptSlot& prompts,
                          usb::UsbSession& usb, Instant now);

}  // namespace tavrel::window

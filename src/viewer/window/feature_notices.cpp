#include "viewer/window/feature_notices.hpp"

#include <utility>

#include "viewer/window/security_key_notice.hpp"

namespace tavrel::window {

bool take_feature_notices(NoticeBoard& board, const FileNotice& file_notice, webauthn::PromptSlot& prompts,
                          usb::UsbSession& usb, Instant now) {
  bool changed = take_security_key_notice(board, prompts, now);
  if (auto notice = file_notice()) {
    board.show(std::move(*notice), now);
    changed = true;
  }
  if (auto notice = usb.next_notice()) {
    board.show(std::move(*notice), now);
    changed = true;
  }
  return changed;
}

}  // namespace tavrel::window

#include "viewer/window/notice_board.hpp"

#include <utility>

#include "common/base/text.hpp"

namespace tavrel::window {

void NoticeBoard::show(std::string text, Instant now) {
  if (held_) {
    waiting_ = cap_peer_text(text, kLongest);
    return;
  }
  text_ = cap_peer_text(text, kLongest);
  since_ = now;
}

void NoticeBoard::hold(std::string text, Instant now) {
  text_ = cap_peer_text(text, kLongest);
  since_ = now;
  held_ = true;
}

bool NoticeBoard::let_go(Instant now) {
  if (!held_) return false;
  held_ = false;
  if (auto waiting = std::exchange(waiting_, std::nullopt)) {
    text_ = std::move(*waiting);
    since_ = now;
  }
  return true;
}

std::vector<std::string> NoticeBoard::lines(Instant now) const {
  if (!text_ || !since_) return {};
  if (!held_ && now - *since_ >= kShows) return {};
  return {*text_};
}

std::optional<Instant> NoticeBoard::since(Instant now) const {
  if (held_) return now;
  return since_;
}

}  // namespace tavrel::window

#include "viewer/window/still_picture.hpp"

namespace tavrel::window {

void StillPicture::drawn(Instant now, std::vector<std::string> lines) {
  drawn_at_ = now;
  lines_ = std::move(lines);
  lost_ = false;
}

bool StillPicture::due(Instant now, const std::vector<std::string>& lines) const {
  if (!drawn_at_) return false;
  return lost_ || lines != lines_ || now - *drawn_at_ >= kAgainEvery;
}

}  // namespace tavrel::window

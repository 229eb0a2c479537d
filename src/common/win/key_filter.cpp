#include "common/win/key_filter.hpp"

#include <algorithm>

namespace tavrel::win {
namespace {

bool is_altgr_control(const KeyMessage& message, const std::optional<KeyMessage>& next) {
  return message.down && message.key.code == PhysicalKey::kLeftControl && next && next->down &&
         next->key.code == PhysicalKey::kRightAlt && next->time_ms == message.time_ms;
}

}  // namespace

std::vector<KeyEvent> KeyFilter::on_key(const KeyMessage& message, const std::optional<KeyMessage>& next) {
  owner_.check();
  if (is_altgr_control(message, next)) return {};
  const auto place = std::ranges::find(held_, message.key);
  const bool was_held = place != held_.end();
  if (message.down) {
    if (!was_held) held_.push_back(message.key);
    return {{message.key, true, was_held}};
  }
  if (was_held) {
    held_.erase(place);
    return {{message.key, false, false}};
  }
  if (message.key.code == PhysicalKey::kPrintScreen) return {{message.key, true, false}, {message.key, false, false}};
  return {};
}

std::vector<KeyEvent> KeyFilter::on_focus_lost() {
  owner_.check();
  std::vector<KeyEvent> releases;
  for (PhysicalKey key : held_) releases.push_back({key, false, false});
  held_.clear();
  return releases;
}

bool KeyFilter::held(PhysicalKey key) const {
  owner_.check();
  return std::ranges::contains(held_, key);
}

}  // namespace tavrel::win

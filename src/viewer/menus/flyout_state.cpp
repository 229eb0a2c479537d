#include "viewer/menus/flyout_state.hpp"

#include <algorithm>

namespace tavrel::menus {

Routing FlyoutState::route(PointerKind kind, uint8_t button, float y) {
  owner_.check();
  const auto bit = static_cast<uint8_t>(1u << (button & 7));
  switch (kind) {
    case PointerKind::Move:
      active_ = (y >= 0 && y < kStripHeight) || wants_pointer_;
      break;
    case PointerKind::Release:
      // The host saw the press, so it gets the release, wherever the pointer is now.
      if (held_for_host_ & bit) {
        held_for_host_ &= static_cast<uint8_t>(~bit);
        return {.to_gui = active_, .to_window = true};
      }
      break;
    case PointerKind::Press:
    case PointerKind::Wheel:
      break;
  }
  // A move the bar wants stays with it too: the host's pointer does not wander under an open menu.
  const bool taken = active_ && wants_pointer_;
  if (kind == PointerKind::Press && !taken) held_for_host_ |= bit;
  return {.to_gui = active_, .to_window = !taken};
}

void FlyoutState::after_frame(bool wants_pointer, std::optional<Action> chosen) {
  owner_.check();
  wants_pointer_ = wants_pointer;
  if (chosen) pending_ = chosen;
}

void FlyoutState::set_mute(bool tick, PlaybackVolume& volume) {
  owner_.check();
  if (tick == mute_ticked()) return;
  if (tick) {
    remembered_volume_ = volume.percent();
    volume.set_percent(0);
    return;
  }
  volume.set_percent(*std::exchange(remembered_volume_, std::nullopt));
}

void FlyoutState::choose_volume(uint32_t percent, PlaybackVolume& volume) {
  volume.set_muted(false);
  volume.set_percent(percent);
}

}  // namespace tavrel::menus

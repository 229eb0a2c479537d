#include "stream/media/screen_times.hpp"

#include <algorithm>

namespace tavrel::media {

ScreenTimes::Screen* ScreenTimes::find(uint16_t monitor) {
  const auto found = std::ranges::find(screens_, monitor, &Screen::monitor);
  return found == screens_.end() ? nullptr : &*found;
}

Lateness ScreenTimes::admit(const wire::EncodedPacket& packet) {
  Screen* screen = find(packet.monitor_id);
  if (screen && screen->newest_pts >= packet.pts_ms) {
    const bool repaired = screen->newest_keyframe && *screen->newest_keyframe > packet.pts_ms;
    return repaired ? Lateness::Superseded : Lateness::Late;
  }
  if (!screen) screen = &screens_.emplace_back(Screen{.monitor = packet.monitor_id});
  screen->newest_pts = packet.pts_ms;
  if (packet.keyframe) screen->newest_keyframe = std::max(screen->newest_keyframe.value_or(0), packet.pts_ms);
  ++screen->received;
  return Lateness::Fresh;
}

}  // namespace tavrel::media

#include "stream/link/media_handles.hpp"

namespace tavrel::link {

ConnectionSample sample_media_connection(ConnectionSlot& slot) {
  const auto held = slot.lock();
  if (!*held) return {};
  const quic::LinkStats stats = (*held)->stats();
  return {.rtt = stats.smoothed_rtt, .packets_lost = stats.packets_lost, .packets_sent = stats.packets_sent};
}

}  // namespace tavrel::link

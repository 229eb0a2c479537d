#include "stream/paths/direct_path_state.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "common/base/text.hpp"

namespace tavrel::paths {

void DirectPathState::note_move(uint64_t now_ms) {
  if (on_direct_path()) return;
  ++moves;
  if (!first_move_ms) first_move_ms = now_ms;
  last_move_ms = now_ms;
  direct_rx_seen.reset();
  retry_at_ms.reset();
  retry_delay_ms = base_retry_ms;
}

void DirectPathState::schedule_retry(uint64_t now_ms) {
  if (moves == 0 || moves > fallbacks) return;
  const uint64_t doubled = retry_delay_ms > kMostRetryMs / 2 ? kMostRetryMs : 2 * retry_delay_ms;
  retry_delay_ms = std::min(doubled, kMostRetryMs);
  const uint64_t room = std::numeric_limits<uint64_t>::max() - now_ms;
  retry_at_ms = retry_delay_ms > room ? std::numeric_limits<uint64_t>::max() : now_ms + retry_delay_ms;
}

void DirectPathState::add_relay_rtt(uint32_t sample_ms) {
  if (relayed_rtts.size() >= kRelayRttSamples) relayed_rtts.pop_front();
  relayed_rtts.push_back(sample_ms);
}

std::optional<uint32_t> DirectPathState::typical_relay_rtt() const {
  if (relayed_rtts.empty()) return std::nullopt;
  std::vector<uint32_t> sorted(relayed_rtts.begin(), relayed_rtts.end());
  std::ranges::sort(sorted);
  return sorted[sorted.size() / 2];
}

bool p2p_media_enabled(std::optional<std::string_view> setting) { return !setting || trim(*setting) != "0"; }

void close_fallen_back(quic::Connection& connection) { connection.close(0x6662, "fell back to the relay"); }

}  // namespace tavrel::paths

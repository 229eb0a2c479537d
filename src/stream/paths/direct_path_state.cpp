#include "stream/paths/direct_path_state.hpp"

#include <algorithm>
#include <vector>

#include "common/base/text.hpp"

namespace tavrel::paths {

void DirectPathState::note_move(SessionMs now) {
  if (on_direct_path()) return;
  ++moves;
  if (!first_move) first_move = now;
  last_move = now;
  direct_rx_seen.reset();
  retry_at.reset();
  retry_delay_ms = base_retry_ms;
}

void DirectPathState::schedule_retry(SessionMs now) {
  if (moves == 0 || moves > fallbacks) return;
  const uint64_t doubled = retry_delay_ms > kMostRetryMs / 2 ? kMostRetryMs : 2 * retry_delay_ms;
  retry_delay_ms = std::min(doubled, kMostRetryMs);
  retry_at = now.plus_ms(retry_delay_ms);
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

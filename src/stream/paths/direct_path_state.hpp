#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "common/base/ms_stamp.hpp"
#include "transport/quic/connection.hpp"

// Where the session's media travels, the relay or a direct path, and when to try the direct path again. Moments are
// the session's time. Owned by the session loop.
namespace tavrel::paths {

inline constexpr uint64_t kDefaultRetryMs = 15'000;
inline constexpr uint64_t kMostRetryMs = 300'000;
inline constexpr size_t kRelayRttSamples = 32;

struct DirectPathState {
  explicit DirectPathState(uint64_t base_retry_ms = kDefaultRetryMs)
      : base_retry_ms(base_retry_ms), retry_delay_ms(base_retry_ms) {}

  std::optional<SessionMs> first_move;
  std::optional<SessionMs> last_fallback;
  uint64_t direct_total_ms = 0;
  uint32_t moves = 0;
  uint32_t fallbacks = 0;
  std::optional<SessionMs> last_move;
  std::optional<uint64_t> direct_rx_seen;
  std::optional<SessionMs> direct_rx_changed;
  std::optional<SessionMs> retry_at;
  std::deque<uint32_t> relayed_rtts;  // oldest first
  uint64_t base_retry_ms;
  uint64_t retry_delay_ms;

  bool on_direct_path() const { return moves > fallbacks; }

  void note_move(SessionMs now);
  // After media left a direct path: the next try waits twice as long as the last, up to five minutes.
  void schedule_retry(SessionMs now);
  void add_relay_rtt(uint32_t sample_ms);
  // The median; with an even count the upper of the two middle samples.
  std::optional<uint32_t> typical_relay_rtt() const;
};

// TAVREL_P2P_MEDIA: only "0" (blanks around it aside) keeps media off the direct path.
bool p2p_media_enabled(std::optional<std::string_view> setting);

// Closes a direct connection that media has left.
void close_fallen_back(quic::Connection& connection);

}  // namespace tavrel::paths

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/base/thread_owner.hpp"
#include "stream/paths/direct_path_state.hpp"

// Whether the session's media moves onto a direct connection, when it leaves one, and when the direct path is tried
// again. A plain object over the session's DirectPathState: times go in as milliseconds since the session began,
// answers come out, and the loop does what they say. Owned by the session loop.
namespace tavrel::paths {

inline constexpr uint64_t kDirectSilenceMs = 3'000;

// Why the media moves or stays, with the figures the log shows.
struct MoveVerdict {
  bool move = false;
  bool enabled = true;
  uint32_t direct_rtt_ms = 0;
  std::optional<uint32_t> relayed_typical_rtt_ms;
  std::optional<uint32_t> allowance_ms;
};

// What the loop sees of a direct connection on each tick.
struct DirectLook {
  uint64_t datagrams_received = 0;
  std::optional<std::string> close_reason;  // present once the connection has closed
};

class PathChoice {
 public:
  // `initial_redial_ms`: the plan's delay, or 15 s.
  explicit PathChoice(uint64_t initial_redial_ms = kDefaultRetryMs) : state_(initial_redial_ms) {}

  // The direct path may be taken when it is no slower than the relay's typical round trip by more than a fifth
  // (at least 5 ms); with no relayed sample any working direct path is taken.
  MoveVerdict decide(uint32_t direct_rtt_ms, bool enabled) const;
  // An echo's round trip: only one measured while the media is on the relay counts towards the relay's typical one.
  void echo_rtt(uint32_t rtt_ms) {
    owner_.check();

    if (!state_.on_direct_path()) state_.add_relay_rtt(rtt_ms);
  }

  void moved(SessionMs now) {
    owner_.check();
    state_.note_move(now);
  }
  // On every tick while the media has a direct connection: a reason to leave it, or none.
  std::optional<std::string> check_direct(const DirectLook& look, SessionMs now);
  // The media is back on the relay; the first redial waits the current delay.
  void fell_back(SessionMs now);
  // A redial or a switch came to nothing: the next waits twice as long, up to five minutes.
  void attempt_failed(SessionMs now) {
    owner_.check();
    state_.schedule_retry(now);
  }

  // Whether a redial is to start now; starting it clears the pending redial.
  bool take_redial(SessionMs now);

  bool on_direct_path() const {
    owner_.check();
    return state_.on_direct_path();
  }
  const DirectPathState& state() const {
    owner_.check();
    return state_;
  }

 private:
  DirectPathState state_;
  ThreadOwner owner_{"PathChoice"};
};

}  // namespace tavrel::paths

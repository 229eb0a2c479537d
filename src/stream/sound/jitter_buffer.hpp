#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "common/base/thread_owner.hpp"
#include "stream/wire/audio_packet.hpp"

// Puts the host's audio packets back into sequence order and decides when one counts as lost. Owned by the session
// loop's task; no locks.
namespace tavrel::sound {

enum class PushOutcome { Stored, Duplicate, Late };

struct AudioFormatSeen {
  uint32_t sample_rate = 0;
  uint8_t channels = 0;

  bool operator==(const AudioFormatSeen&) const = default;
};

// What a pop releases.
struct NotReady {};
struct NextPacket {
  wire::AudioPacket packet;
};
struct LostPacket {
  std::optional<wire::AudioPacket> follower;  // a copy of the packet after the lost one, which stays held
  AudioFormatSeen format;                     // of the most recently pushed packet
};
using PopOutcome = std::variant<NotReady, NextPacket, LostPacket>;

// Cumulative, for the session's statistics and the link report.
struct JitterCounters {
  uint64_t stored = 0;
  uint64_t duplicates = 0;
  uint64_t late = 0;
  uint64_t lost = 0;
  uint64_t resyncs = 0;

  bool operator==(const JitterCounters&) const = default;
};

class JitterBuffer {
 public:
  static constexpr size_t kMaxHeld = 64;
  static constexpr uint32_t kMissesBeforeResync = 3;

  // Nothing is released, and no loss declared, while fewer than `depth` packets are held. 0 counts as 1.
  explicit JitterBuffer(size_t depth) : depth_(depth == 0 ? 1 : depth) {}

  PushOutcome push(wire::AudioPacket packet);
  PopOutcome pop();
  // Every held packet in sequence order; play-out starts afresh. Counters and the last format stay.
  std::vector<wire::AudioPacket> drain();

  size_t held() const {
    owner_.check();
    return packets_.size();
  }
  // What is held, at 20 ms a packet, as the statistics line and link report show it.
  uint32_t held_ms() const {
    owner_.check();

    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{packets_.size()} * 20, UINT32_MAX));
  }
  size_t depth() const {
    owner_.check();
    return depth_;
  }
  const JitterCounters& counters() const {
    owner_.check();
    return counters_;
  }
  std::optional<AudioFormatSeen> last_format() const {
    owner_.check();
    return last_format_;
  }

 private:
  size_t depth_;
  std::optional<uint64_t> next_seq_;
  std::map<uint64_t, wire::AudioPacket> packets_;
  uint32_t misses_ = 0;
  JitterCounters counters_;
  std::optional<AudioFormatSeen> last_format_;
  ThreadOwner owner_{"JitterBuffer"};
};

}  // namespace tavrel::sound

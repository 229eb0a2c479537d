#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "common/base/time.hpp"
#include "stream/media/decode_channel.hpp"
#include "stream/wire/encoded_packet.hpp"

// Packets that found the decode thread busy wait here, in order, and never overtake one another. Once the oldest
// has waited 250 ms the decoder is behind: what waited is thrown away rather than letting latency grow, and the
// host is asked for a keyframe when that left a screen without its reference pictures.
namespace tavrel::media {

inline constexpr Duration kBacklogLimit = 250ms;

struct Handed {
  enum class Fate { Sent, Held, Dropped, Closed };
  Fate fate = Fate::Sent;
  bool found_full = false;  // the channel was full or the queue not empty
  bool behind = false;      // the backlog rule threw the queue away
  size_t queue = 0;         // how many waited when it did
  size_t dropped = 0;       // and how many packets that threw away, this one included
  // A monitor whose inter-coded packets were thrown away and that this packet does not repair.
  struct Spoiled {
    uint16_t monitor;
    VideoCodec codec;
  };
  std::optional<Spoiled> spoiled;
};

class DecodeBacklog {
 public:
  Handed hand(wire::EncodedPacket packet, Instant now, DecodeChannel& channel);

  // The room branch: the oldest waiting packet into the channel. False when the thread has gone.
  bool feed(DecodeChannel& channel);

  bool empty() const { return waiting_.empty(); }
  size_t size() const { return waiting_.size(); }

 private:
  struct Waiting {
    wire::EncodedPacket packet;
    Instant since;
  };
  std::deque<Waiting> waiting_;
};

}  // namespace tavrel::media

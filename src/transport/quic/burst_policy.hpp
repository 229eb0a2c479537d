#pragma once

#include <concepts>
#include <cstddef>
#include <optional>

#include "common/base/time.hpp"

// How long one flush of a connection's packets holds its thread, where a key press waits to reach the input lane.
// Plain code, on the connection's executor; the driver reads the clock and carries the answers out.
namespace tavrel::quic {

// A burst ends after kPackets packets. While the writer of a stream that outranks the one being sent has something
// waiting, it also ends once kSpan has passed since it began: a packet costs a few microseconds on one system and
// tens on another, where the count alone would hold the thread for milliseconds. Otherwise only the count ends it,
// as each turn given up costs about as much as a few packets.
//
// A burst that would begin while such a writer waits gives it the thread first, since that writer's wake may still
// be on its way from another thread; for up to kSpan after the first flush that gave way, and no longer, so that a
// writer that cannot take what waits holds nothing up for long. The burst that follows starts that count again.
class BurstPolicy {
 public:
  static constexpr size_t kPackets = 64;
  static constexpr Duration kSpan = std::chrono::microseconds(250);

  enum class Start {
    Begin,    // write packets
    GiveWay,  // send nothing new: let the more urgent writer have the thread first
  };
  enum class Next {
    More,   // write another packet
    Full,   // the burst has its count
    Yield,  // its span passed while a more urgent writer waits: give the thread up
  };

  // A flush begins; `urgent_waiting` says whether a more urgent stream's writer has something waiting.
  Start start(Instant now, bool urgent_waiting) {
    if (urgent_waiting) {
      if (!giving_way_since_) giving_way_since_ = now;
      if (now - *giving_way_since_ < kSpan) return Start::GiveWay;
    }
    giving_way_since_.reset();
    began_ = now;
    packets_ = 0;
    return Start::Begin;
  }

  // One more packet of the burst that `start` began was written. `urgent_waiting` is asked only once the span has
  // passed, as a burst asks after every packet.
  template <std::predicate Urgent>
  Next after_packet(Instant now, Urgent&& urgent_waiting) {
    ++packets_;
    if (now - began_ >= kSpan && urgent_waiting()) return Next::Yield;
    return packets_ >= kPackets ? Next::Full : Next::More;
  }

 private:
  std::optional<Instant> giving_way_since_;  // since when flushes have sent nothing, for a more urgent writer
  Instant began_{};
  size_t packets_ = 0;
};

}  // namespace tavrel::quic

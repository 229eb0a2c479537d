#pragma once

#include <cstdint>
#include <optional>

#include "common/base/video_codec.hpp"
#include "stream/media/keyframe_gate.hpp"

// Every reason to ask the host for a keyframe goes through the one gate; a pass is counted and logged, and the
// caller sends the request.
namespace tavrel::media {

struct KeyframeAsk {
  KeyframeReason reason;
  std::optional<uint16_t> monitor;
  std::optional<VideoCodec> codec;
  bool blocked = false;  // an intra-only stream: a keyframe cannot help it
};

class KeyframeAsker {
 public:
  // Whether to send RequestKeyframe now.
  bool ask(const KeyframeAsk& ask, Instant now);
  // The watchdog, on each 250 ms tick.
  bool on_tick(Instant now, bool screens_waiting);
  void on_keyframe() { gate_.on_keyframe(); }

  uint64_t asked_total() const { return asked_total_; }

 private:
  void count(const KeyframeAsk& ask);

  KeyframeGate gate_;
  uint64_t asked_total_ = 0;
};

}  // namespace tavrel::media

#pragma once

#include <cstdint>
#include <optional>

#include "common/base/shared_bytes.hpp"

// Audio as the host sends it: in Audio messages on the media stream, or in audio datagrams that carry the packet
// sent just before again, to cover a single loss.
namespace tavrel::wire {

enum class AudioCodec : uint8_t { Opus, Pcm };

struct AudioPacket {
  uint64_t seq = 0;
  uint64_t pts_ms = 0;
  AudioCodec codec = AudioCodec::Opus;
  uint32_t sample_rate = 0;  // Hz
  uint8_t channels = 0;
  SharedBytes data;
};

struct AudioDatagram {
  AudioPacket current;
  std::optional<AudioPacket> previous;
};

}  // namespace tavrel::wire

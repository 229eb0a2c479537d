#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "stream/sound/pcm_frame.hpp"
#include "stream/wire/audio_packet.hpp"

// The session's audio codecs as objects: the decoder of the host's packets, and the source and encoder of the sound
// that a session may send to the host. Each is owned by one session and used on its task only.
namespace tavrel::sound {

enum class DecodeRefusal {
  Empty,   // nothing to decode
  Failed,  // the packet is not what its decoder reads; counted and skipped
};

class AudioDecoder {
 public:
  virtual ~AudioDecoder() = default;

  virtual std::expected<PcmFrame, DecodeRefusal> decode(const wire::AudioPacket& packet) = 0;
  // The sound of a lost packet, rebuilt from `next` (the packet after it, when held) or guessed; nothing when the
  // decoder cannot say.
  virtual std::optional<PcmFrame> conceal(const std::optional<wire::AudioPacket>& next, uint32_t sample_rate,
                                          uint8_t channels) = 0;
};

class AudioSource {
 public:
  virtual ~AudioSource() = default;

  struct Format {
    uint32_t sample_rate = 0;
    uint8_t channels = 0;
  };
  virtual Format format() const = 0;
  // The sound at `position` (in the source's frames), always one frame's worth.
  virtual PcmFrame next_frame(uint64_t position) = 0;
};

class AudioEncoder {
 public:
  virtual ~AudioEncoder() = default;

  virtual void set_bitrate_kbps(uint32_t kbps) = 0;
  virtual wire::AudioPacket encode(const PcmFrame& frame) = 0;
};

}  // namespace tavrel::sound

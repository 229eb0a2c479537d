#pragma once

#include <cstdint>

#include "stream/sound/audio_coding.hpp"

// A test tone and its packets: a saw-tooth that rises by 7 a frame and wraps every 4096, packets that carry a
// position and the checksum of the tone there, and the decoder that checks them. The capture command plays no
// sound and uses these in place of Opus.
namespace tavrel::sound {

class SyntheticAudioSource final : public AudioSource {
 public:
  static constexpr uint64_t kFrameLen = 960;
  static constexpr uint32_t kSampleRate = 48000;
  static constexpr uint8_t kChannels = 2;

  Format format() const override { return {.sample_rate = kSampleRate, .channels = kChannels}; }
  PcmFrame next_frame(uint64_t position) override;
};

// Packets of bitrate / 400 bytes, at least 12: the position, the tone's checksum, then filler.
class TestPacketMaker final : public AudioEncoder {
 public:
  explicit TestPacketMaker(uint32_t bitrate = 128000, wire::AudioCodec codec = wire::AudioCodec::Opus)
      : bitrate_(bitrate), codec_(codec) {}

  void set_bitrate_kbps(uint32_t kbps) override;
  wire::AudioPacket encode(const PcmFrame& frame) override;

  uint32_t bitrate() const { return bitrate_; }

 private:
  uint32_t bitrate_;  // bit/s
  wire::AudioCodec codec_;
};

// Answers a frame without samples for a packet whose checksum matches the tone at its position.
class SyntheticAudioDecoder final : public AudioDecoder {
 public:
  std::expected<PcmFrame, DecodeRefusal> decode(const wire::AudioPacket& packet) override;
  std::optional<PcmFrame> conceal(const std::optional<wire::AudioPacket>&, uint32_t, uint8_t) override {
    return std::nullopt;
  }
};

}  // namespace tavrel::sound

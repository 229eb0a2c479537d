#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "stream/sound/audio_coding.hpp"

struct OpusDecoder;

// The window session's decoder of the host's Opus packets, remade whenever the host changes rate or channels. On
// the session's task.
namespace tavrel::sound {

class OpusAudioDecoder final : public AudioDecoder {
 public:
  std::expected<PcmFrame, DecodeRefusal> decode(const wire::AudioPacket& packet) override;
  std::optional<PcmFrame> conceal(const std::optional<wire::AudioPacket>& next, uint32_t sample_rate,
                                  uint8_t channels) override;

  // A decoder for the format and the scratch room for 20 ms of it; answers the samples per channel of 20 ms, or
  // nothing when Opus refuses the format (logged).
  std::optional<uint32_t> ready(uint32_t sample_rate, uint8_t channels);

 private:
  struct Release {
    void operator()(::OpusDecoder* decoder) const;
  };

  PcmFrame to_frame(int frames, uint32_t sample_rate, uint8_t channels, uint64_t pts_ms) const;

  std::unique_ptr<::OpusDecoder, Release> decoder_;
  uint32_t sample_rate_ = 0;
  uint8_t channels_ = 0;  // as the packets said, 0 included
  std::vector<float> scratch_;
  uint64_t last_pts_ms_ = 0;
};

}  // namespace tavrel::sound

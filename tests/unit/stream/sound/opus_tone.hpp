#pragma once

#include <opus/opus.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "common/base/bytes.hpp"
#include "stream/wire/audio_packet.hpp"

// 20-ms Opus packets of a sine tone, made with the library's own encoder, as a host would send them.
namespace tavrel::test {

class OpusTone {
 public:
  OpusTone(uint32_t rate, uint8_t channels, double hz = 440.0, double amplitude = 0.5)
      : rate_(rate), channels_(channels), hz_(hz), amplitude_(amplitude) {
    int status = 0;
    encoder_.reset(opus_encoder_create(static_cast<opus_int32>(rate), channels, OPUS_APPLICATION_AUDIO, &status));
    opus_encoder_ctl(encoder_.get(), OPUS_SET_INBAND_FEC(1));
    opus_encoder_ctl(encoder_.get(), OPUS_SET_PACKET_LOSS_PERC(5));
  }

  // Packet number `seq`, the next 20 ms of the tone; called in order.
  wire::AudioPacket next(uint64_t seq) { return packet(seq, rate_ / 50); }
  // A packet of `frames` per channel (40 ms is longer than a receiver takes).
  wire::AudioPacket packet(uint64_t seq, uint32_t frames) {
    std::vector<float> pcm(size_t{frames} * channels_);
    for (uint32_t i = 0; i < frames; ++i, ++position_) {
      const double value = amplitude_ * std::sin(2 * std::numbers::pi * hz_ * position_ / rate_);
      for (uint8_t c = 0; c < channels_; ++c) pcm[size_t{i} * channels_ + c] = static_cast<float>(value);
    }
    Bytes data(4000);
    const int size = opus_encode_float(encoder_.get(), pcm.data(), static_cast<int>(frames), data.data(),
                                       static_cast<opus_int32>(data.size()));
    data.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return {.seq = seq,
            .pts_ms = seq * 20,
            .codec = wire::AudioCodec::Opus,
            .sample_rate = rate_,
            .channels = channels_,
            .data = SharedBytes(std::move(data))};
  }

 private:
  struct Release {
    void operator()(OpusEncoder* encoder) const { opus_encoder_destroy(encoder); }
  };
  std::unique_ptr<OpusEncoder, Release> encoder_;
  uint32_t rate_;
  uint8_t channels_;
  double hz_;
  double amplitude_;
  uint64_t position_ = 0;
};

}  // namespace tavrel::test

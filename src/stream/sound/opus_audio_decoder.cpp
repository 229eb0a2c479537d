#include "stream/sound/opus_audio_decoder.hpp"

#include <opus/opus.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/base/log.hpp"

namespace tavrel::sound {

namespace {

constexpr log::Target kLog{"vesk_media::audio"};

int16_t to_sample(float value) {
  const float scaled = std::clamp(value * 32768.0f, -32768.0f, 32767.0f);
  return static_cast<int16_t>(scaled);  // truncates toward zero
}

}  // namespace

void OpusAudioDecoder::Release::operator()(::OpusDecoder* decoder) const { opus_decoder_destroy(decoder); }

std::optional<uint32_t> OpusAudioDecoder::ready(uint32_t sample_rate, uint8_t channels) {
  const int opus_channels = channels == 0 ? 1 : channels;
  if (!decoder_ || sample_rate != sample_rate_ || channels != channels_) {
    int status = OPUS_OK;
    // Opus refuses every rate but 8, 12, 16, 24 and 48 kHz and more than two channels, so the scratch buffer below
    // is never sized by a rate that no decoder takes.
    ::OpusDecoder* made = sample_rate > uint32_t{std::numeric_limits<opus_int32>::max()}
                              ? nullptr
                              : opus_decoder_create(static_cast<opus_int32>(sample_rate), opus_channels, &status);
    if (made == nullptr) {
      const char* reason = status == OPUS_OK ? "invalid argument" : opus_strerror(status);
      kLog.error(std::format("opus decoder init failed ({}): {}", sample_rate, reason));
      return std::nullopt;
    }
    decoder_.reset(made);
    sample_rate_ = sample_rate;
    channels_ = channels;
  }
  const uint32_t per_channel = sample_rate / 50;
  scratch_.assign(size_t{per_channel} * static_cast<size_t>(opus_channels), 0.0f);
  return per_channel;
}

PcmFrame OpusAudioDecoder::to_frame(int frames, uint32_t sample_rate, uint8_t channels, uint64_t pts_ms) const {
  const size_t count = static_cast<size_t>(frames) * std::max<size_t>(channels, 1);
  PcmFrame frame{.samples = {}, .pts_ms = pts_ms, .sample_rate = sample_rate, .channels = channels};
  frame.samples.reserve(count);
  for (size_t i = 0; i < count && i < scratch_.size(); ++i) frame.samples.push_back(to_sample(scratch_[i]));
  return frame;
}

std::expected<PcmFrame, DecodeRefusal> OpusAudioDecoder::decode(const wire::AudioPacket& packet) {
  // A packet that says it is raw PCM is not ours to read; decoding it as Opus would play noise.
  if (packet.codec != wire::AudioCodec::Opus) return std::unexpected(DecodeRefusal::Failed);
  if (packet.data.empty()) return std::unexpected(DecodeRefusal::Empty);
  const auto per_channel = ready(packet.sample_rate, packet.channels);
  if (!per_channel) return std::unexpected(DecodeRefusal::Failed);
  if (packet.data.size() > size_t{std::numeric_limits<opus_int32>::max()}) {
    kLog.warn("opus decode failed: the packet is too long");
    return std::unexpected(DecodeRefusal::Failed);
  }
  const int frames = opus_decode_float(decoder_.get(), packet.data.data(), static_cast<opus_int32>(packet.data.size()),
                                       scratch_.data(), static_cast<int>(*per_channel), 0);
  if (frames < 0) {
    kLog.warn(std::format("opus decode failed: {}", opus_strerror(frames)));
    return std::unexpected(DecodeRefusal::Failed);
  }
  last_pts_ms_ = packet.pts_ms;
  return to_frame(frames, packet.sample_rate, packet.channels, packet.pts_ms);
}

std::optional<PcmFrame> OpusAudioDecoder::conceal(const std::optional<wire::AudioPacket>& next, uint32_t sample_rate,
                                                  uint8_t channels) {
  if (!decoder_) return std::nullopt;  // nothing decoded yet: no sound to continue
  const auto per_channel = ready(sample_rate, channels);
  if (!per_channel) return std::nullopt;
  // With the follower, Opus rebuilds the lost frame from the redundancy the follower carries for it, and falls back
  // to its own concealment when there is none; without it, concealment alone.
  const bool from_next = next && !next->data.empty() && next->codec == wire::AudioCodec::Opus &&
                         next->data.size() <= size_t{std::numeric_limits<opus_int32>::max()};
  const int frames = opus_decode_float(decoder_.get(), from_next ? next->data.data() : nullptr,
                                       from_next ? static_cast<opus_int32>(next->data.size()) : 0, scratch_.data(),
                                       static_cast<int>(*per_channel), from_next ? 1 : 0);
  if (frames < 0) {
    kLog.debug(std::format("opus concealment failed: {}", opus_strerror(frames)));
    return std::nullopt;
  }
  last_pts_ms_ = last_pts_ms_ > std::numeric_limits<uint64_t>::max() - 20 ? std::numeric_limits<uint64_t>::max()
                                                                          : last_pts_ms_ + 20;
  return to_frame(frames, sample_rate, channels, last_pts_ms_);
}

}  // namespace tavrel::sound

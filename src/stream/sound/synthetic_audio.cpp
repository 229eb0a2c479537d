#include "stream/sound/synthetic_audio.hpp"

#include <algorithm>

#include "common/base/bytes.hpp"

namespace tavrel::sound {

namespace {

constexpr size_t kHeader = 12;  // position, checksum

uint64_t read_u64(const uint8_t* bytes) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | bytes[i];
  return value;
}

uint32_t read_u32(const uint8_t* bytes) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

PcmFrame SyntheticAudioSource::next_frame(uint64_t position) {
  PcmFrame frame{.samples = {}, .pts_ms = position, .sample_rate = kSampleRate, .channels = kChannels};
  frame.samples.reserve(kFrameLen * kChannels);
  for (uint64_t j = 0; j < kFrameLen; ++j) {
    // In wrapping 32-bit arithmetic, with a remainder that keeps the dividend's sign.
    const auto step = static_cast<int32_t>(static_cast<uint32_t>(position + j) * 7u);
    const auto value = static_cast<int16_t>(step % 4096 - 2048);
    frame.samples.insert(frame.samples.end(), kChannels, value);
  }
  return frame;
}

void TestPacketMaker::set_bitrate_kbps(uint32_t kbps) { bitrate_ = std::max<uint32_t>(kbps, 1) * 1000; }

wire::AudioPacket TestPacketMaker::encode(const PcmFrame& frame) {
  const uint32_t checksum = frame.checksum();
  Bytes data(std::max<size_t>(bitrate_ / 400, kHeader), static_cast<uint8_t>(checksum));
  for (int i = 0; i < 8; ++i) data[i] = static_cast<uint8_t>(frame.pts_ms >> (56 - 8 * i));
  for (int i = 0; i < 4; ++i) data[8 + i] = static_cast<uint8_t>(checksum >> (24 - 8 * i));
  return {.seq = 0,
          .pts_ms = frame.pts_ms,
          .codec = codec_,
          .sample_rate = frame.sample_rate,
          .channels = frame.channels,
          .data = SharedBytes(std::move(data))};
}

std::expected<PcmFrame, DecodeRefusal> SyntheticAudioDecoder::decode(const wire::AudioPacket& packet) {
  if (packet.data.size() < kHeader) return std::unexpected(DecodeRefusal::Empty);
  const uint64_t position = read_u64(packet.data.data());
  const uint32_t expected = read_u32(packet.data.data() + 8);
  if (SyntheticAudioSource().next_frame(position).checksum() != expected) return std::unexpected(DecodeRefusal::Failed);
  return PcmFrame{.samples = {}, .pts_ms = position, .sample_rate = packet.sample_rate, .channels = packet.channels};
}

}  // namespace tavrel::sound

#pragma once

#include <cstdint>
#include <vector>

// Decoded sound, as the session's decoder makes it and its sink plays it.
namespace tavrel::sound {

struct PcmFrame {
  std::vector<int16_t> samples;  // interleaved by channel: frame 0 channel 0, frame 0 channel 1, ...
  uint64_t pts_ms = 0;
  uint32_t sample_rate = 0;  // Hz
  uint8_t channels = 0;

  // FNV-1a (32-bit) over pts_ms as 8 big-endian bytes, then every sample as 2 little-endian bytes. The synthetic
  // tone's packets carry it, so that the far side can tell the tone arrived whole.
  uint32_t checksum() const;

  bool operator==(const PcmFrame&) const = default;
};

// The sample rates that Opus decodes at. A rate from the host that is none of these sizes nothing.
constexpr bool is_opus_rate(uint32_t rate) {
  return rate == 8000 || rate == 12000 || rate == 16000 || rate == 24000 || rate == 48000;
}

}  // namespace tavrel::sound

#include "stream/sound/pcm_frame.hpp"

namespace tavrel::sound {

uint32_t PcmFrame::checksum() const {
  constexpr uint32_t kOffsetBasis = 2166136261u;
  constexpr uint32_t kPrime = 16777619u;
  uint32_t hash = kOffsetBasis;
  const auto mix = [&](uint8_t byte) { hash = (hash ^ byte) * kPrime; };
  for (int shift = 56; shift >= 0; shift -= 8) mix(static_cast<uint8_t>(pts_ms >> shift));
  for (const int16_t sample : samples) {
    const auto bits = static_cast<uint16_t>(sample);
    mix(static_cast<uint8_t>(bits));
    mix(static_cast<uint8_t>(bits >> 8));
  }
  return hash;
}

}  // namespace tavrel::sound

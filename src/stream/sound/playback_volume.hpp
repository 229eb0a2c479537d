#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

// The playback volume of one attempt: the window's volume and mute controls write it, the audio output's device
// thread reads it once per buffer. Any thread; each value is one atomic.
namespace tavrel::sound {

// What one attempt hands to the next, so that a re-connect sounds as the person left it.
struct VolumeLevel {
  uint32_t percent = 100;
  bool muted = false;

  bool operator==(const VolumeLevel&) const = default;
};

class PlaybackVolume {
 public:
  static constexpr uint32_t kMax = 150;  // percent; 100 plays the host's samples as they are

  PlaybackVolume() = default;
  explicit PlaybackVolume(VolumeLevel level) : percent_(std::min(level.percent, kMax)), muted_(level.muted) {}

  uint32_t percent() const { return percent_.load(std::memory_order_relaxed); }
  void set_percent(uint32_t percent) { percent_.store(std::min(percent, kMax), std::memory_order_relaxed); }
  // Moves the level by `delta` percent within 0..150; answers the new level.
  uint32_t step(int32_t delta) {
    const int64_t moved = std::clamp<int64_t>(int64_t{percent()} + delta, 0, kMax);
    set_percent(static_cast<uint32_t>(moved));
    return static_cast<uint32_t>(moved);
  }

  bool muted() const { return muted_.load(std::memory_order_relaxed); }
  void set_muted(bool muted) { muted_.store(muted, std::memory_order_relaxed); }

  // What the device plays at: 0 while muted, whatever the level.
  uint32_t gain_percent() const { return muted() ? 0 : percent(); }

  VolumeLevel level() const { return {.percent = percent(), .muted = muted()}; }

 private:
  std::atomic<uint32_t> percent_{100};
  std::atomic<bool> muted_{false};
};

using VolumeHandle = std::shared_ptr<PlaybackVolume>;

}  // namespace tavrel::sound

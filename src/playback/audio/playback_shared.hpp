#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "playback/audio/sample_ring.hpp"
#include "stream/sound/playback_volume.hpp"

// What the session's side of the audio output and the device's thread share. The queue is behind the mutex; the
// rest are single atomics, read without it.
namespace tavrel::audio {

struct PlaybackShared {
  explicit PlaybackShared(sound::VolumeHandle volume_in, float ratio_in, uint64_t prefill_in)
      : ratio(ratio_in), prefill(prefill_in), volume(std::move(volume_in)) {}

  std::mutex mutex;
  SampleRing queue;  // interleaved samples, under `mutex`

  std::atomic<float> ratio;              // queued frames per device frame; written by the session's side
  std::atomic<uint64_t> idle_frames{0};  // device frames played as silence for want of queued ones
  std::atomic<uint64_t> prefill;         // while above 0 the device waits for this many samples
  const sound::VolumeHandle volume;      // the window's

  // The device thread's failures, which it may not log itself: counted here and logged by the session's side.
  std::atomic<uint64_t> device_errors{0};
  std::atomic<uint32_t> last_device_error{0};  // the system's code of the latest
};

}  // namespace tavrel::audio

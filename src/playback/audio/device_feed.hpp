#pragma once

#include <memory>
#include <span>
#include <vector>

#include "common/base/thread_owner.hpp"
#include "playback/audio/playback_shared.hpp"

// Fills the device's buffers from the playback queue: Catmull-Rom interpolation at the drift ratio, the volume,
// and silence where the queue runs short. Owned by the device's thread and called only there; a fill neither
// allocates nor logs.
namespace tavrel::audio {

class DeviceFeed {
 public:
  DeviceFeed(std::shared_ptr<PlaybackShared> shared, uint8_t channels);

  // Every sample of `out`, interleaved; its length need not be whole frames.
  void fill(std::span<float> out);
  // A failed device call with the system's code, for the session's side to log.
  void count_error(uint32_t code);

 private:
  std::shared_ptr<PlaybackShared> shared_;
  size_t channels_;
  std::vector<float> history_;  // the raw samples of the frame consumed last
  double read_pos_ = 0;         // between the front frame (0) and the next (1)
  ThreadOwner owner_{"DeviceFeed"};
};

}  // namespace tavrel::audio

#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "common/base/thread_owner.hpp"
#include "common/base/time.hpp"
#include "playback/audio/drift_settings.hpp"
#include "playback/audio/playback_shared.hpp"
#include "stream/sound/pcm_frame.hpp"

// Steers the playback queue from the session's side: the depth to buffer before sound starts and after a pause,
// a target that grows on underruns and shrinks when calm, trims of excess, and the drift ratio that the device
// plays at. A plain object: time goes in. Owned by the audio output, on the session's task. Depths count samples
// of the interleaved queue.
namespace tavrel::audio {

class PlaybackQueue {
 public:
  static constexpr uint64_t kMinTarget = 5760;  // 60 ms of 48 kHz stereo
  static constexpr uint64_t kMaxTarget = 14400;
  static constexpr uint64_t kCap = 48000;

  PlaybackQueue(std::shared_ptr<PlaybackShared> shared, uint32_t sample_rate, uint8_t channels, DriftSettings drift,
                Instant now);

  // The frame's samples join the queue; a frame in another format than the stream's is dropped.
  void push(const sound::PcmFrame& frame, Instant now);

  uint64_t target() const {
    owner_.check();
    return target_;
  }
  uint64_t trimmed() const {
    owner_.check();
    return trimmed_;
  }
  uint64_t resumes() const {
    owner_.check();
    return resumes_;
  }
  uint64_t last_mean() const {
    owner_.check();
    return last_mean_;
  }
  float own_ratio() const {
    owner_.check();
    return own_ratio_;
  }

 private:
  struct Window {
    uint64_t min = std::numeric_limits<uint64_t>::max();
    uint64_t sum = 0;
    uint32_t count = 0;
  };

  void detect_pause(uint64_t idle, Instant now);
  void reset_window();
  void reset_ratio();
  uint64_t remove_front(uint64_t samples, bool whole_frames);
  uint64_t end_window(const Window& complete, uint64_t excess);
  void adapt_target();
  void steer_ratio();
  void report(Instant now, uint64_t depth);

  std::shared_ptr<PlaybackShared> shared_;
  uint32_t sample_rate_;
  uint16_t channels_;
  bool resample_;
  bool pinned_;
  bool trims_on_;
  bool priming_ = true;
  uint64_t target_ = kMinTarget;
  std::optional<Instant> last_push_;
  uint64_t idle_seen_ = 0;
  uint64_t gap_idle_ = 0;
  Window window_;
  bool window_first_ = false;
  uint64_t last_mean_ = 0;
  uint64_t underruns_seen_ = 0;
  uint32_t calm_windows_ = 0;
  std::optional<float> ema_;
  float own_ratio_ = 1.0f;
  uint64_t trimmed_ = 0;
  uint64_t resumes_ = 0;
  Instant last_report_;
  ThreadOwner owner_{"PlaybackQueue"};
};

}  // namespace tavrel::audio

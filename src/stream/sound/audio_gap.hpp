#pragma once

#include <cstdint>
#include <optional>

#include "stream/sound/audio_loss_mode.hpp"
#include "stream/sound/pcm_frame.hpp"

// What plays around a lost audio packet: every frame becomes stereo, a gap fades out over 5 ms and stays silent,
// and the next good frame fades back in, so that a loss does not click. One per session, on the loop's task.
namespace tavrel::sound {

// The frame in exactly two channels: one is doubled, beyond two the first two are kept.
PcmFrame to_stereo(PcmFrame frame);

class AudioGapState {
 public:
  explicit AudioGapState(AudioLossMode mode) : guess_(mode == AudioLossMode::Guess) {}

  // A frame that was decoded in time.
  PcmFrame good_frame(PcmFrame frame);
  // In place of a lost packet, given the decoder's guess at it, if any, and the session's rate.
  std::optional<PcmFrame> lost_frame(std::optional<PcmFrame> guess, uint32_t sample_rate);

  uint64_t lost_frames() const { return lost_frames_; }  // replaced by a fade or silence

 private:
  bool guess_;
  bool faded_out_ = false;
  bool playing_ = false;
  uint64_t lost_frames_ = 0;
};

}  // namespace tavrel::sound

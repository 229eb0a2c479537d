#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "stream/sound/audio_coding.hpp"
#include "stream/sound/audio_ladder.hpp"
#include "stream/sound/audio_loss_mode.hpp"
#include "stream/sound/audio_sink.hpp"
#include "stream/sound/playback_volume.hpp"

// The audio pieces of one attempt, made afresh for each by the session's audio set-up.
namespace tavrel::sound {

struct AudioSetup {
  std::vector<AudioRung> ladder = default_audio_ladder();
  std::shared_ptr<AudioDecoder> decoder;  // none: the host's audio is counted and dropped
  std::shared_ptr<AudioSink> sink;        // none: decoded sound goes nowhere
  std::shared_ptr<AudioSource> test_source;
  std::shared_ptr<AudioEncoder> packet_maker;
  // Video packets per audio packet sent to the host; 0 sends none.
  uint32_t sending_interval = 0;
  VolumeHandle volume;  // the window's; none when nothing is played
  AudioLossMode loss_mode = AudioLossMode::Silence;
};

}  // namespace tavrel::sound

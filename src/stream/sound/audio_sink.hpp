#pragma once

#include "common/base/error.hpp"
#include "stream/sound/pcm_frame.hpp"

namespace tavrel::sound {

// Where the session's decoded sound goes. Called on the session's task only, one frame at a time, in play order;
// every frame it is given is interleaved stereo.
class AudioSink {
 public:
  virtual ~AudioSink() = default;

  // Queues the frame for playback. An error is the session's to log; it goes on with the next frame.
  virtual Result<> play(PcmFrame frame) = 0;
};

}  // namespace tavrel::sound

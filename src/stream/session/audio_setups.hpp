#pragma once

#include <cstdint>
#include <memory>

#include "stream/sound/audio_setup.hpp"

// The audio of one attempt, for the two kinds of session: a window's, which decodes the host's Opus and plays it,
// and the capture command's, which checks the synthetic tone and plays nothing.
namespace tavrel::session {

// The window's: Opus into `sink`, which plays at `volume`.
sound::AudioSetup session_audio_setup(sound::VolumeHandle volume, std::shared_ptr<sound::AudioSink> sink);

// Counts what the capture command's session would have played.
class CountingAudioSink final : public sound::AudioSink {
 public:
  Result<> play(sound::PcmFrame frame) override;

  uint64_t frames() const { return frames_; }
  size_t last_samples() const { return last_samples_; }

 private:
  uint64_t frames_ = 0;
  size_t last_samples_ = 0;
};

sound::AudioSetup capture_audio_setup();

}  // namespace tavrel::session

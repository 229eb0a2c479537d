#pragma once

#include <memory>
#include <optional>

#include "playback/audio/drift_settings.hpp"
#include "playback/audio/output_device.hpp"
#include "playback/audio/playback_queue.hpp"
#include "stream/sound/audio_sink.hpp"
#include "stream/sound/playback_volume.hpp"

// The window session's audio sink: plays the session's frames on the default output device at the window's volume.
// It opens the device with the first frame's format and never in another: a device that will not take that format
// leaves the session without sound rather than resampling here, because the device's own conversion (which the
// stream asks for) already covers every rate a device plays, and a second converter in this program would put
// its latency on every session to serve none. On the session's task; the device's thread meets it only in the
// shared queue.
namespace tavrel::audio {

class AudioOutput final : public sound::AudioSink {
 public:
  AudioOutput(sound::VolumeHandle volume, DriftSettings drift, StreamOpener opener = open_default_output);
  ~AudioOutput() override;

  // Always succeeds: without a device the session runs video-only.
  Result<> play(sound::PcmFrame frame) override;

  bool is_open() const { return stream_ != nullptr; }
  const PlaybackQueue* queue() const { return queue_ ? &*queue_ : nullptr; }

 private:
  Result<> open(uint32_t sample_rate, uint8_t channels);
  void log_device_errors();

  sound::VolumeHandle volume_;
  DriftSettings drift_;
  StreamOpener opener_;
  std::shared_ptr<PlaybackShared> shared_;
  std::optional<PlaybackQueue> queue_;
  uint64_t device_errors_seen_ = 0;
  bool failed_ = false;
  // Last, so that the device's thread stops before what it reads goes.
  std::unique_ptr<OutputStream> stream_;
};

}  // namespace tavrel::audio

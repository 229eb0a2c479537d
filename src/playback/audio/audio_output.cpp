#include "playback/audio/audio_output.hpp"

#include "common/base/log.hpp"
#include "common/base/os_error.hpp"

namespace tavrel::audio {

namespace {

constexpr log::Target kLog{"vesk_client::audio_out"};

Error open_error(const OpenFailure& failure, uint32_t sample_rate, uint8_t channels) {
  switch (failure.step) {
    case OpenFailure::Step::NoDevice:
      return Error("no default audio output device");
    case OpenFailure::Step::Build:
      return Error(
          std::format("opening the default audio output at {}Hz/{}ch failed: {} (playback disabled for this "
                      "session - see audio_out's doc comment on why this doesn't fall back to resampling)",
                      sample_rate, channels, failure.cause.chain()));
    case OpenFailure::Step::Start:
      break;
  }
  return Error(std::format("starting audio playback failed: {}", failure.cause.chain()));
}

}  // namespace

AudioOutput::AudioOutput(sound::VolumeHandle volume, DriftSettings drift, StreamOpener opener)
    : volume_(std::move(volume)), drift_(drift), opener_(std::move(opener)) {}

AudioOutput::~AudioOutput() { stream_.reset(); }

Result<> AudioOutput::play(sound::PcmFrame frame) {
  if (!stream_ && !failed_) {
    if (auto opened = open(frame.sample_rate, frame.channels); !opened) {
      kLog.warn("audio: playback unavailable, running video-only: " + opened.error().chain());
      failed_ = true;
    }
  }
  if (!stream_) return {};
  log_device_errors();
  queue_->push(frame, Clock::now());
  return {};
}

Result<> AudioOutput::open(uint32_t sample_rate, uint8_t channels) {
  const DriftSettings& drift = drift_;
  log_drift_settings(drift);
  const float ratio = drift.pinned_ppm ? static_cast<float>(1.0 + *drift.pinned_ppm / 1e6) : 1.0f;
  shared_ = std::make_shared<PlaybackShared>(volume_, ratio, PlaybackQueue::kMinTarget);
  auto stream = opener_(sample_rate, channels, DeviceFeed(shared_, channels));
  if (!stream) return fail(open_error(stream.error(), sample_rate, channels));
  kLog.info("audio: playback started on the default output device",
            {{"sample_rate", sample_rate}, {"channels", channels}});
  queue_.emplace(shared_, sample_rate, channels, drift, Clock::now());
  stream_ = std::move(*stream);
  return {};
}

void AudioOutput::log_device_errors() {
  const uint64_t errors = shared_->device_errors.load();
  if (errors == device_errors_seen_) return;
  device_errors_seen_ = errors;
  kLog.warn("audio output stream error: " + os_error(shared_->last_device_error.load()).chain(), {{"errors", errors}});
}

}  // namespace tavrel::audio

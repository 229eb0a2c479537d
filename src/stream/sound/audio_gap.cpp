#include "stream/sound/audio_gap.hpp"

#include <algorithm>

namespace tavrel::sound {

namespace {

// 5 ms of frames, at least one.
size_t fade_frames(uint32_t sample_rate) { return std::max<size_t>(1, size_t{sample_rate} * 5 / 1000); }

int16_t scaled(int16_t sample, float gain) {
  return static_cast<int16_t>(std::clamp(static_cast<float>(sample) * gain, -32768.0f, 32767.0f));
}

// Both samples of stereo frame i scaled by gain(i, F), for the frames of the fade; `after` for those past it.
template <class Gain>
void fade(PcmFrame& frame, Gain gain, bool silence_after) {
  const size_t fade = fade_frames(frame.sample_rate);
  const size_t frames = frame.samples.size() / 2;
  const float length = static_cast<float>(fade);
  for (size_t i = 0; i < frames; ++i) {
    if (i >= fade && !silence_after) break;
    const float g = i < fade ? gain(static_cast<float>(i) / length) : 0.0f;
    frame.samples[2 * i] = scaled(frame.samples[2 * i], g);
    frame.samples[2 * i + 1] = scaled(frame.samples[2 * i + 1], g);
  }
}

}  // namespace

PcmFrame to_stereo(PcmFrame frame) {
  if (frame.channels == 2) return frame;
  PcmFrame stereo{.samples = {}, .pts_ms = frame.pts_ms, .sample_rate = frame.sample_rate, .channels = 2};
  if (frame.channels <= 1) {
    stereo.samples.reserve(frame.samples.size() * 2);
    for (const int16_t sample : frame.samples) stereo.samples.insert(stereo.samples.end(), 2, sample);
    return stereo;
  }
  const size_t frames = frame.samples.size() / frame.channels;  // a trailing partial frame is dropped
  stereo.samples.reserve(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    stereo.samples.push_back(frame.samples[i * frame.channels]);
    stereo.samples.push_back(frame.samples[i * frame.channels + 1]);
  }
  return stereo;
}

PcmFrame AudioGapState::good_frame(PcmFrame frame) {
  frame = to_stereo(std::move(frame));
  playing_ = true;
  if (faded_out_) {
    fade(frame, [](float t) { return t; }, false);
    faded_out_ = false;
  }
  return frame;
}

std::optional<PcmFrame> AudioGapState::lost_frame(std::optional<PcmFrame> guess, uint32_t sample_rate) {
  if (guess_) {
    if (!guess) return std::nullopt;
    faded_out_ = false;
    return to_stereo(std::move(*guess));
  }
  if (!playing_) return std::nullopt;
  ++lost_frames_;
  if (!guess || faded_out_) {
    faded_out_ = true;
    // The rate comes from the host: silence is made only at a rate that a decoder plays, so no packet can ask for
    // gigabytes of it.
    if (!is_opus_rate(sample_rate)) return std::nullopt;
    return PcmFrame{.samples = std::vector<int16_t>(size_t{sample_rate} / 50 * 2, 0),
                    .pts_ms = 0,
                    .sample_rate = sample_rate,
                    .channels = 2};
  }
  PcmFrame faded = to_stereo(std::move(*guess));
  fade(faded, [](float t) { return 1.0f - t; }, true);
  faded_out_ = true;
  return faded;
}

}  // namespace tavrel::sound

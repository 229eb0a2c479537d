#include "playback/audio/device_feed.hpp"

#include <algorithm>

namespace tavrel::audio {

DeviceFeed::DeviceFeed(std::shared_ptr<PlaybackShared> shared, uint8_t channels)
    : shared_(std::move(shared)), channels_(std::max<size_t>(channels, 1)), history_(channels_, 0.0f) {}

void DeviceFeed::fill(std::span<float> out) {
  owner_.check();
  // Samples become floats in -1..1 at the window's volume.
  const float gain = static_cast<float>(shared_->volume ? shared_->volume->gain_percent() : 100) / 100.0f / 32768.0f;
  const float ratio = shared_->ratio.load(std::memory_order_relaxed);
  const std::scoped_lock lock(shared_->mutex);
  const uint64_t prefill = shared_->prefill.load();
  if (prefill > 0) {
    if (shared_->queue.size() < prefill) {
      std::ranges::fill(out, 0.0f);
      return;
    }
    shared_->prefill.store(0);
  }
  // One pass with plain indices, which the queue gives up only at the end: this runs for every sample played.
  SampleRing& queue = shared_->queue;
  const int16_t* ring = queue.storage();
  const size_t first = queue.first();
  const size_t held = queue.size();
  float* history = history_.data();
  size_t consumed = 0;
  uint64_t idle = 0;
  for (size_t start = 0; start < out.size(); start += channels_) {
    float* into = out.data() + start;
    const size_t count = std::min(channels_, out.size() - start);
    if (held - consumed < 3 * channels_) {  // the interpolation reads three frames ahead
      ++idle;
      std::fill_n(into, count, 0.0f);
      continue;
    }
    const size_t at = first + consumed;
    const auto t = static_cast<float>(read_pos_);
    for (size_t c = 0; c < count; ++c) {
      const float pm1 = history[c];
      const auto p0 = static_cast<float>(ring[(at + c) & SampleRing::kMask]);
      const auto p1 = static_cast<float>(ring[(at + channels_ + c) & SampleRing::kMask]);
      const auto p2 = static_cast<float>(ring[(at + 2 * channels_ + c) & SampleRing::kMask]);
      const float v = p0 + t * (0.5f * (p1 - pm1) + t * (pm1 - 2.5f * p0 + 2.0f * p1 - 0.5f * p2 +
                                                         t * (1.5f * (p0 - p1) + 0.5f * (p2 - pm1))));
      const float scaled = v * gain;
      into[c] = scaled > 1.0f ? 1.0f : scaled < -1.0f ? -1.0f : scaled;
    }
    read_pos_ += ratio;
    while (read_pos_ >= 1.0) {
      read_pos_ -= 1.0;
      const size_t front = first + consumed;
      for (size_t c = 0; c < channels_; ++c) history[c] = static_cast<float>(ring[(front + c) & SampleRing::kMask]);
      consumed += channels_;
    }
  }
  queue.drop_front(consumed);
  if (idle > 0) shared_->idle_frames.fetch_add(idle, std::memory_order_relaxed);
}

void DeviceFeed::count_error(uint32_t code) {
  owner_.check();
  shared_->last_device_error.store(code);
  shared_->device_errors.fetch_add(1);
}

}  // namespace tavrel::audio

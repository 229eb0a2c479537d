#include "playback/audio/device_feed.hpp"

#include <algorithm>

namespace tavrel::audio {

DeviceFeed::DeviceFeed(std::shared_ptr<PlaybackShared> shared, uint8_t channels)
    : shared_(std::move(shared)), channels_(std::max<size_t>(channels, 1)), history_(channels_, 0.0f) {}

void DeviceFeed::fill(std::span<float> out) {
  const float gain = static_cast<float>(shared_->volume ? shared_->volume->gain_percent() : 100) / 100.0f;
  ratio_ = shared_->ratio.load(std::memory_order_relaxed);
  const std::scoped_lock lock(shared_->mutex);
  const uint64_t prefill = shared_->prefill.load();
  if (prefill > 0) {
    if (shared_->queue.size() < prefill) {
      std::ranges::fill(out, 0.0f);
      return;
    }
    shared_->prefill.store(0);
  }
  for (size_t start = 0; start < out.size(); start += channels_) {
    fill_frame(out.subspan(start, std::min(channels_, out.size() - start)), gain);
  }
}

void DeviceFeed::count_error(uint32_t code) {
  shared_->last_device_error.store(code);
  shared_->device_errors.fetch_add(1);
}

void DeviceFeed::fill_frame(std::span<float> out, float gain) {
  SampleRing& queue = shared_->queue;
  if (queue.size() < 3 * channels_) {  // the interpolation reads three frames ahead
    shared_->idle_frames.fetch_add(1, std::memory_order_relaxed);
    std::ranges::fill(out, 0.0f);
    return;
  }
  // Plain pointers: this runs for every sample the device plays.
  const int16_t* ring = queue.storage();
  const size_t first = queue.first();
  const float* history = history_.data();
  float* into = out.data();
  const size_t count = out.size();
  const auto t = static_cast<float>(read_pos_);
  for (size_t c = 0; c < count; ++c) {
    const float pm1 = history[c];
    const auto p0 = static_cast<float>(ring[(first + c) & SampleRing::kMask]);
    const auto p1 = static_cast<float>(ring[(first + channels_ + c) & SampleRing::kMask]);
    const auto p2 = static_cast<float>(ring[(first + 2 * channels_ + c) & SampleRing::kMask]);
    const float v = p0 + t * (0.5f * (p1 - pm1) + t * (pm1 - 2.5f * p0 + 2.0f * p1 - 0.5f * p2 +
                                                       t * (1.5f * (p0 - p1) + 0.5f * (p2 - pm1))));
    const float scaled = v * (gain / 32768.0f);
    into[c] = scaled > 1.0f ? 1.0f : scaled < -1.0f ? -1.0f : scaled;
  }
  read_pos_ += ratio_;
  while (read_pos_ >= 1.0) {
    read_pos_ -= 1.0;
    const size_t front = queue.first();
    for (size_t c = 0; c < channels_; ++c) history_[c] = static_cast<float>(ring[(front + c) & SampleRing::kMask]);
    queue.drop_front(channels_);
  }
}

}  // namespace tavrel::audio

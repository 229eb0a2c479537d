#include "playback/audio/sample_ring.hpp"

#include <algorithm>

namespace tavrel::audio {

void SampleRing::append(std::span<const int16_t> samples) {
  if (samples.size() > kRoom) samples = samples.last(kRoom);
  if (size_ + samples.size() > kRoom) drop_front(size_ + samples.size() - kRoom);
  // In at most two pieces: up to the end of the room, then from its start.
  const size_t at = (first_ + size_) & kMask;
  const size_t before_end = std::min(samples.size(), kRoom - at);
  int16_t* room = samples_->data();
  std::copy_n(samples.data(), before_end, room + at);
  std::copy_n(samples.data() + before_end, samples.size() - before_end, room);
  size_ += samples.size();
}

void SampleRing::drop_front(size_t count) {
  count = std::min(count, size_);
  first_ = (first_ + count) % kRoom;
  size_ -= count;
}

}  // namespace tavrel::audio

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// The playback queue's samples: a first-in first-out ring of fixed room, made once, so that the device's thread
// never allocates or frees while it takes from it. Not thread-safe: its owner holds the lock.
namespace tavrel::audio {

class SampleRing {
 public:
  static constexpr size_t kRoom = 65536;  // samples; above the queue's cap of 48000 by more than any frame
  static constexpr size_t kMask = kRoom - 1;

  SampleRing() : samples_(std::make_unique<std::array<int16_t, kRoom>>()) {}

  size_t size() const { return size_; }
  int16_t operator[](size_t index) const { return (*samples_)[(first_ + index) & kMask]; }
  // For the device's inner loop: sample i is storage()[(first() + i) & kMask].
  const int16_t* storage() const { return samples_->data(); }
  size_t first() const { return first_; }

  // Appends; when the room runs out the oldest samples make way.
  void append(std::span<const int16_t> samples);
  void drop_front(size_t count);

 private:
  std::unique_ptr<std::array<int16_t, kRoom>> samples_;
  size_t first_ = 0;
  size_t size_ = 0;
};

}  // namespace tavrel::audio

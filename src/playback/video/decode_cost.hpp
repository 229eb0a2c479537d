#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/base/thread_owner.hpp"
#include "common/base/video_codec.hpp"

// What one Media Foundation decoder spends per picture: locking a picture's surface to read it back, copying it into
// the frame's layout, or the GPU-local copy that the zero-copy path pays instead. Totals are kept between
// reports, at most one every five seconds and only when pictures were counted. Owned by the decoder, on the decode
// thread.
namespace tavrel::video {

class DecodeCost {
 public:
  using Clock = std::chrono::steady_clock;

  explicit DecodeCost(Clock::time_point opened) : since_(opened) {}

  void add_readback(std::chrono::nanoseconds spent) {
    owner_.check();
    readback_us_ += micros(spent);
  }
  void add_convert(std::chrono::nanoseconds spent) {
    owner_.check();
    convert_us_ += micros(spent);
  }
  void add_gpu_copy(std::chrono::nanoseconds spent) {
    owner_.check();
    gpu_copy_us_ += micros(spent);
  }

  struct Report {
    double readback_ms, convert_ms, gpu_copy_ms;  // each a picture's average
    uint64_t frames;
  };
  // One more picture counted; the averages when five whole seconds have passed since the last report, after
  // which the totals start again.
  std::optional<Report> count_picture(Clock::time_point now);

 private:
  static uint64_t micros(std::chrono::nanoseconds spent) { return static_cast<uint64_t>(spent.count() / 1000); }

  Clock::time_point since_;
  uint64_t readback_us_ = 0, convert_us_ = 0, gpu_copy_us_ = 0, frames_ = 0;
  ThreadOwner owner_{"DecodeCost"};
};

}  // namespace tavrel::video

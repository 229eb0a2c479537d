#include "playback/video/decode_cost.hpp"

namespace tavrel::video {

std::optional<DecodeCost::Report> DecodeCost::count_picture(Clock::time_point now) {
  owner_.check();
  ++frames_;
  if (std::chrono::duration_cast<std::chrono::seconds>(now - since_).count() < 5) return std::nullopt;
  const auto average = [&](uint64_t total_us) { return static_cast<double>(total_us) / double(frames_) / 1000.0; };
  const Report report{average(readback_us_), average(convert_us_), average(gpu_copy_us_), frames_};
  readback_us_ = convert_us_ = gpu_copy_us_ = frames_ = 0;
  since_ = now;
  return report;
}

}  // namespace tavrel::video

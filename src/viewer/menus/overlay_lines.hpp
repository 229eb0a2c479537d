#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/thread_owner.hpp"
#include "common/base/time.hpp"
#include "common/base/video_codec.hpp"
#include "stream/link/link_stats.hpp"
#include "viewer/menus/stage_rings.hpp"

// The texts laid over the session picture: the keyboard-shortcut help and the statistics overlay. The renderer
// draws every letter as a capital; the same texts go to the log as they are.
namespace tavrel::menus {

std::span<const std::string_view> shortcut_help_lines();

struct StreamShape {
  VideoCodec codec = VideoCodec::H264;
  uint32_t width = 0;
  uint32_t height = 0;
};

// One second's figures, as the sampler closes a period.
struct StatsSample {
  double presented_fps = 0;
  double decoded_fps = 0;
  double mbit_per_s = 0;
  double rtt_ms = 0;
  std::optional<link::LinkStats> link;
  std::optional<StreamShape> stream;
  StageReport stages;
};

std::vector<std::string> stats_lines(const StatsSample& sample);
std::optional<std::string> codec_line(const std::optional<StreamShape>& stream);
std::optional<std::string> link_line(const std::optional<link::LinkStats>& link);
std::optional<std::string> audio_line(const std::optional<link::LinkStats>& link);
std::string latency_line(const StageReport& stages);

// The window's counters as the sampler reads them.
struct StatsCounters {
  uint64_t frames_decoded = 0;
  uint64_t bytes_received = 0;
  uint64_t rtt_us = 0;
};

// Closes a statistics period at most once a second and turns its counts into rates. Owned by the session window.
class StatsSampler {
 public:
  explicit StatsSampler(Instant start) : since_(start) {}

  void on_presented() {
    owner_.check();
    ++presented_;
  }
  // None while the period is shorter than a second: the overlay keeps the lines it has.
  std::optional<StatsSample> sample(Instant now, const StatsCounters& counters);

 private:
  Instant since_;
  StatsCounters at_start_;
  uint32_t presented_ = 0;
  ThreadOwner owner_{"StatsSampler"};
};

}  // namespace tavrel::menus

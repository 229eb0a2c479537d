#include "viewer/window/pacing_watch.hpp"

#include <algorithm>
#include <cmath>

namespace tavrel::window {
namespace {

// The sample at ceil(fraction x n) - 1 in ascending order, as the stage rings take it.
template <typename T>
T percentile(std::array<T, PacingWatch::kPictures> samples, double fraction) {
  const double place = std::ceil(fraction * static_cast<double>(samples.size())) - 1;
  const auto at = static_cast<size_t>(std::clamp(place, 0.0, static_cast<double>(samples.size() - 1)));
  std::nth_element(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(at), samples.end());
  return samples[at];
}

}  // namespace

std::optional<uint32_t> session_rate(const sinks::MonitorLayout& layout, uint16_t monitor,
                                     std::optional<uint32_t> window_cap) {
  std::optional<uint32_t> rate;
  const auto lower = [&](uint32_t fps) {
    if (fps != 0) rate = std::min(rate.value_or(fps), fps);
  };
  if (layout.asked_fps) lower(*layout.asked_fps);
  const auto found = std::ranges::find(layout.monitors, monitor, &wire::MonitorInfo::monitor_id);
  if (found != layout.monitors.end()) lower(found->refresh_hz);
  if (window_cap) lower(*window_cap);
  return rate;
}

std::optional<PacingReport> PacingWatch::on_present(Instant now, uint32_t fps, uint64_t not_shown) {
  const std::optional<Instant> last = std::exchange(last_, now);
  if (!last || fps != fps_ || fps == 0) {
    fps_ = fps;
    count_ = 0;
    not_shown_at_start_ = not_shown;
    return std::nullopt;
  }
  const int64_t interval_us = std::clamp<int64_t>(whole_us(now - *last), 0, UINT32_MAX);
  intervals_us_[count_] = static_cast<uint32_t>(interval_us);
  if (++count_ < kPictures) return std::nullopt;
  // Each distance is taken in millionths of a second times fps, |interval x fps - 1 s|, which is exact in integers
  // and in the same order as the distances themselves.
  std::array<uint64_t, kPictures> scaled{};
  std::ranges::transform(intervals_us_, scaled.begin(), [&](uint32_t interval) {
    const auto at_rate = static_cast<int64_t>(interval) * fps;
    return static_cast<uint64_t>(at_rate > 1'000'000 ? at_rate - 1'000'000 : 1'000'000 - at_rate);
  });
  const uint64_t spread = percentile(scaled, 0.99);
  const PacingReport report{.fps = fps,
                            .interval_p50_us = percentile(intervals_us_, 0.5),
                            .spread_p99_us = static_cast<uint32_t>((spread + fps / 2) / fps),
                            .pictures = kPictures,
                            .not_shown = not_shown - not_shown_at_start_};
  count_ = 0;
  not_shown_at_start_ = not_shown;
  return report;
}

}  // namespace tavrel::window

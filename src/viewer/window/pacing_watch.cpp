#include "viewer/window/pacing_watch.hpp"

#include <algorithm>
#include <cmath>

namespace tavrel::window {
namespace {

// The sample at ceil(fraction x n) - 1 in ascending order, as the stage rings take it.
uint32_t percentile(std::array<uint32_t, PacingWatch::kPictures> samples, double fraction) {
  const double place = std::ceil(fraction * static_cast<double>(samples.size())) - 1;
  const auto at = static_cast<size_t>(std::clamp(place, 0.0, static_cast<double>(samples.size() - 1)));
  std::nth_element(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(at), samples.end());
  return samples[at];
}

}  // namespace

std::optional<PacingReport> PacingWatch::on_present(Instant now, uint32_t replaced) {
  const std::optional<Instant> last = std::exchange(last_, now);
  if (!last) return std::nullopt;
  replaced_ += replaced;
  const int64_t interval_us = std::clamp<int64_t>(whole_us(now - *last), 0, UINT32_MAX);
  intervals_us_[count_] = static_cast<uint32_t>(interval_us);
  if (++count_ < kPictures) return std::nullopt;
  PacingReport report{.interval_p50_us = percentile(intervals_us_, 0.5), .pictures = kPictures, .replaced = replaced_};
  std::array<uint32_t, kPictures> spread{};
  std::ranges::transform(intervals_us_, spread.begin(), [&](uint32_t interval) {
    return interval > report.interval_p50_us ? interval - report.interval_p50_us : report.interval_p50_us - interval;
  });
  report.spread_p99_us = percentile(spread, 0.99);
  count_ = 0;
  replaced_ = 0;
  return report;
}

}  // namespace tavrel::window

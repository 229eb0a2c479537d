#include "stream/session/retry_schedule.hpp"

#include <algorithm>
#include <cmath>
#include <format>
#include <limits>

namespace tavrel::session {
namespace {

uint64_t saturating_ms(double ms) {
  if (!(ms > 0)) return 0;  // negative and NaN alike
  if (ms >= static_cast<double>(std::numeric_limits<uint64_t>::max())) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(ms);
}

}  // namespace

std::optional<Duration> RetrySchedule::next_delay(double jitter) {
  if (max_attempts && attempts >= *max_attempts) return std::nullopt;
  const double raw = static_cast<double>(base_ms) * std::pow(factor, static_cast<double>(attempts));
  const uint64_t bound = std::min(saturating_ms(raw), cap_ms);
  const double clamped = std::isnan(jitter) ? 0.0 : std::clamp(jitter, 0.0, 1.0);
  const uint64_t ms = saturating_ms(clamped * static_cast<double>(bound));
  ++attempts;
  // A cap beyond what a duration holds is not a schedule anyone sets; keep it in range all the same.
  constexpr uint64_t kLongest = std::numeric_limits<int64_t>::max() / 1'000'000;
  return std::chrono::milliseconds(std::min(ms, kLongest));
}

void RetrySchedule::restart(Instant now) {
  attempts = 0;
  started = now;
}

double wall_clock_jitter(uint64_t unix_ns) {
  return static_cast<double>(unix_ns % 1'000'000'000 % 1'000'000) / 1'000'000.0;
}

std::string minutes_and_seconds(Duration span) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(span).count();
  return std::format("{}m{:02}s", seconds / 60, seconds % 60);
}

}  // namespace tavrel::session

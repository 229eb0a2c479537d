#include "stream/lanes/input_latency.hpp"

#include <algorithm>
#include <cmath>

#include "common/base/panic.hpp"

namespace tavrel::lanes {
namespace {

// The sample at ceil(fraction x n) - 1 of the first n in ascending order, as the window's own rings take it.
uint32_t percentile(std::array<uint32_t, InputLatencyWatch::kEvents> samples, uint32_t n, double fraction) {
  const auto place = static_cast<ptrdiff_t>(std::ceil(fraction * n) - 1);
  std::nth_element(samples.begin(), samples.begin() + place, samples.begin() + n);
  return samples[static_cast<size_t>(place)];
}

}  // namespace

InputLatencyWatch::InputLatencyWatch(uint32_t per_report) : per_report_(per_report) {
  ensure(per_report > 0 && per_report <= kEvents, "an input latency report holds 1 to kEvents events");
}

void InputLatencyWatch::on_written(uint64_t end, Instant taken_at) {
  owner_.check();
  waiting_.push_back({end, taken_at});
}

std::optional<InputLatencyReport> InputLatencyWatch::on_departed(const quic::Departure& departed) {
  owner_.check();
  std::optional<InputLatencyReport> report;
  while (!waiting_.empty() && waiting_.front().end <= departed.offset) {
    // A clock that steps gives a wait below zero: none.
    const int64_t waited_us = std::max<int64_t>(whole_us(departed.at - waiting_.front().taken_at), 0);
    waiting_.pop_front();
    samples_us_[count_] = static_cast<uint32_t>(std::min<int64_t>(waited_us, UINT32_MAX));
    if (++count_ < per_report_) continue;
    count_ = 0;
    report = InputLatencyReport{percentile(samples_us_, per_report_, 0.5), percentile(samples_us_, per_report_, 0.99),
                                per_report_};
  }
  return report;
}

}  // namespace tavrel::lanes

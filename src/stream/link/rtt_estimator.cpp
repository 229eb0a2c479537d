#include "stream/link/rtt_estimator.hpp"

#include <algorithm>
#include <cmath>

namespace tavrel::link {

namespace {

constexpr uint32_t kWindowSamples = 50;
constexpr float kCleanLoss = 0.005F;
constexpr float kCongestedInflation = 1.25F;

}  // namespace

void RttEstimator::add(uint32_t rtt_ms) {
  const bool first = floor_ms_ == kNone;
  floor_ms_ = std::min(floor_ms_, rtt_ms);
  window_floor_ms_ = std::min(window_floor_ms_, rtt_ms);
  const auto sample = static_cast<float>(rtt_ms);
  if (first) {
    smoothed_ms_ = sample;
    variation_ms_ = sample / 2;
  } else {
    variation_ms_ = 0.75F * variation_ms_ + 0.25F * std::fabs(smoothed_ms_ - sample);
    smoothed_ms_ = 0.875F * smoothed_ms_ + 0.125F * sample;
  }
  if (window_samples_ < kNone) ++window_samples_;
  if (window_samples_ == kWindowSamples) {
    floor_ms_ = window_floor_ms_;
    window_floor_ms_ = kNone;
    window_samples_ = 0;
  }
}

LinkClass RttEstimator::sample(float loss, uint32_t rtt_ms) {
  if (rtt_ms != 0) add(rtt_ms);
  if (reports_ < kNone) ++reports_;
  if (reports_ < 2) return LinkClass::Unknown;  // the first verdict after a reset has nothing to compare with
  if (loss <= kCleanLoss) return LinkClass::Clean;
  if (rtt_ms != 0 && floor_ms_ != kNone && floor_ms_ != 0 &&
      static_cast<float>(rtt_ms) / static_cast<float>(floor_ms_) >= kCongestedInflation) {
    return LinkClass::Congested;
  }
  return LinkClass::Lossy;
}

}  // namespace tavrel::link

#include "viewer/input/pointer_stats.hpp"

#include <algorithm>
#include <cmath>
#include <format>

namespace tavrel::input {
namespace {

void widen(std::optional<double>& low, std::optional<double>& high, double value) {
  if (!low) {
    low = value;
    high = value;
    return;
  }
  if (std::isnan(value)) return;
  low = std::min(*low, value);
  high = std::max(*high, value);
}

void follow(int8_t& direction, uint32_t& reversals, uint16_t before, uint16_t now) {
  if (now == before) return;
  const int8_t moved = now > before ? 1 : -1;
  if (direction != 0 && direction != moved) ++reversals;
  direction = moved;
}

// A window range's width in whole pixels, 0 while nothing was kept.
double raw_spread(const std::optional<double>& low, const std::optional<double>& high) {
  return low && high ? std::max(0.0, *high - *low) : 0.0;
}

}  // namespace

void PointerStats::record(HostPoint point, double window_x, double window_y) {
  if (samples == 0) {
    x_min = x_max = point.x;
    y_min = y_max = point.y;
  } else {
    x_min = std::min(x_min, point.x);
    x_max = std::max(x_max, point.x);
    y_min = std::min(y_min, point.y);
    y_max = std::max(y_max, point.y);
  }
  ++samples;
  widen(window_x_min, window_x_max, window_x);
  widen(window_y_min, window_y_max, window_y);
  if (last) {
    follow(direction_x, reversals_x, last->x, point.x);
    follow(direction_y, reversals_y, last->y, point.y);
  }
  last = point;
}

void PointerStats::add_rect(const Rect<uint32_t>& rect) {
  if (rects.size() < kMaxRects && !std::ranges::contains(rects, rect)) rects.push_back(rect);
}

void SentPointerRing::prune(Instant now) {
  const Duration window = std::clamp<Duration>(3 * echo_delay_, 750ms, 5s);
  while (!entries_.empty() && std::max(now - entries_.front().at, Duration::zero()) > window) entries_.pop_front();
}

void SentPointerRing::record(Instant now, HostPoint point) {
  prune(now);
  while (entries_.size() >= kCapacity) entries_.pop_front();
  entries_.push_back({now, point});
}

bool SentPointerRing::is_warp(Instant now, HostPoint reported) {
  prune(now);
  constexpr int kNear = 256;
  const auto near = [&](const Entry& entry) {
    return std::abs(int{entry.point.x} - reported.x) <= kNear && std::abs(int{entry.point.y} - reported.y) <= kNear;
  };
  if (auto echo = std::ranges::find_if(entries_, near); echo != entries_.end()) {
    const Duration age = std::max(now - echo->at, Duration::zero());
    echo_delay_ = age > echo_delay_ ? age : std::chrono::duration_cast<Duration>(echo_delay_ * 0.98);
    return false;
  }
  // This machine's pointer is still moving, and the host's report may trail behind it.
  if (!entries_.empty() && now - entries_.back().at < 250ms) return false;
  // The real pointer's move to the warp target will come back too; it is an echo then.
  entries_.push_back({now, reported});
  return true;
}

std::string sent_pointers_text(const std::map<uint16_t, PointerStats>& stats) {
  std::string text;
  for (const auto& [monitor, sent] : stats) {
    if (!text.empty()) text += "  ";
    text += std::format("m{}:n={} x={}..{} y={}..{} spread={}x{} raw={:.0f}x{:.0f}px rev={}x{} rects={}", monitor,
                        sent.samples, sent.x_min, sent.x_max, sent.y_min, sent.y_max, sent.x_max - sent.x_min,
                        sent.y_max - sent.y_min, raw_spread(sent.window_x_min, sent.window_x_max),
                        raw_spread(sent.window_y_min, sent.window_y_max), sent.reversals_x, sent.reversals_y,
                        sent.rects.size());
  }
  return text;
}

}  // namespace tavrel::input

#include "transport/quic/copa.hpp"

#include <algorithm>

namespace tavrel::quic {

CopaController::CopaController(uint64_t mtu, double delta)
    : cwnd_(saturating_mul(80, mtu)), mtu_(mtu), min_cwnd_(saturating_mul(4, mtu)), base_delta_(delta), delta_(delta) {}

void CopaController::on_sent(Instant, uint64_t, uint64_t packet_number) { last_sent_pn_ = packet_number; }

void CopaController::MinFilter::add(Instant now, Duration sample, Duration span) {
  if (!start) {
    current = previous = sample;
    start = now;
  } else if (now - *start < span) {
    current = std::min(current, sample);
  } else {
    previous = current;
    current = sample;
    start = now;
  }
}

void CopaController::on_acked(Instant now, Instant sent, uint64_t bytes, bool app_limited, const RttEstimate& rtt) {
  const Duration srtt = rtt.smoothed > Duration::zero() ? rtt.smoothed : rtt.latest;
  if (srtt <= Duration::zero()) return;
  const Duration sample = now > sent ? now - sent : Duration::zero();
  if (sample <= Duration::zero()) return;

  round_acked_ = saturating_add(round_acked_, bytes);
  standing_.add(now, sample, srtt / 2);
  min_rtt_.add(now, sample, 10s);
  if (app_limited) return;

  delta_ = round_loss_ >= 0.1 ? std::min(2 * delta_, 0.5) : base_delta_;
  if (delta_ <= 0 || standing_.min() <= Duration::zero() || mtu_ == 0) return;

  const bool increase = should_increase();
  if (slow_start_ && increase) {
    cwnd_ = saturating_add(cwnd_, bytes);
    return;
  }
  if (last_round_cwnd_ == 0 || round_ended_) track_velocity(increase);
  slow_start_ = false;
  move_window(bytes, increase);
}

bool CopaController::should_increase() const {
  const double standing = fractional_seconds(standing_.min());
  const double queueing = standing - fractional_seconds(min_rtt_.min());
  if (queueing <= 0) return true;
  const double target_rate = static_cast<double>(mtu_) / (delta_ * queueing);
  const double current_rate = static_cast<double>(cwnd_) / standing;
  return target_rate >= current_rate;
}

void CopaController::track_velocity(bool increase) {
  if (last_round_cwnd_ == 0) {
    last_round_cwnd_ = std::max(cwnd_, min_cwnd_);
    velocity_ = 1;
    same_direction_rounds_ = 0;
    return;
  }
  const bool not_grown = cwnd_ <= last_round_cwnd_;
  if (not_grown == cwnd_not_grown_) {
    if (same_direction_rounds_ < UINT32_MAX) ++same_direction_rounds_;
    if (same_direction_rounds_ > 2) velocity_ = saturating_mul(velocity_, 2);
  } else {
    velocity_ = 1;
    same_direction_rounds_ = 0;
  }
  // Speeding up only makes sense in the direction the window already moves.
  if (velocity_ > 1 && (increase == not_grown)) velocity_ = 1;
  cwnd_not_grown_ = not_grown;
  last_round_cwnd_ = cwnd_;
}

void CopaController::move_window(uint64_t bytes, bool increase) {
  const uint64_t scaled = saturating_mul(saturating_mul(bytes, mtu_), velocity_);
  const uint64_t step = to_u64(static_cast<double>(scaled) / (delta_ * static_cast<double>(cwnd_)));
  cwnd_ = increase ? saturating_add(cwnd_, step) : saturating_sub(cwnd_, step);
  if (cwnd_ < min_cwnd_) {
    cwnd_ = min_cwnd_;
    velocity_ = 1;
  }
}

void CopaController::on_ack_batch(Instant, uint64_t, bool, std::optional<uint64_t> largest_acked) {
  if (!largest_acked) return;
  if (*largest_acked < round_end_pn_) {
    round_ended_ = false;
    return;
  }
  const uint64_t total = saturating_add(round_acked_, round_lost_);
  round_loss_ = total == 0 ? 0.0 : static_cast<double>(round_lost_) / static_cast<double>(total);
  round_acked_ = round_lost_ = 0;
  round_end_pn_ = last_sent_pn_;
  round_ended_ = true;
}

void CopaController::on_congestion(Instant, Instant, bool persistent, uint64_t lost_bytes) {
  round_lost_ = saturating_add(round_lost_, lost_bytes);
  if (persistent) {
    cwnd_ = min_cwnd_;
    velocity_ = 1;
    slow_start_ = false;
  }
}

void CopaController::on_mtu(uint16_t mtu) {
  mtu_ = mtu;
  min_cwnd_ = saturating_mul(4, mtu);
  cwnd_ = std::max(cwnd_, min_cwnd_);
}

uint64_t CopaController::window(uint64_t) const { return cwnd_; }
uint64_t CopaController::initial_window(uint64_t) const { return saturating_mul(80, mtu_); }

namespace {

class CopaFactory final : public CongestionFactory {
 public:
  explicit CopaFactory(double delta) : delta_(delta) {}

  std::string_view name() const override { return "copa"; }
  // NewReno only keeps the library's bookkeeping; it never sees an event, so the window is Copa's alone.
  Library library() const override { return Library::Reno; }
  bool library_runs() const override { return false; }
  std::unique_ptr<Controller> create(Instant, uint64_t mtu) const override {
    return std::make_unique<CopaController>(mtu, delta_);
  }

 private:
  double delta_;
};

}  // namespace

std::shared_ptr<const CongestionFactory> copa_factory(double delta) { return std::make_shared<CopaFactory>(delta); }

}  // namespace tavrel::quic

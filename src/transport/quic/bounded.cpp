#include "transport/quic/bounded.hpp"

#include <algorithm>
#include <cmath>

#include "common/base/log.hpp"
#include "common/base/text.hpp"

namespace tavrel::quic::bounded {
namespace {

constexpr log::Target kLinkLog{"vesk::link"};
constexpr Duration kRateInterval = 200ms;

}  // namespace

// A forwarder's allowance is its floor rate; the queue that TAVREL_CC_TARGET_QUEUE_MS aims for is the sender's.
BoundedSettings forwarder_settings(const TransportTuning& tuning) {
  return {.floor_rate = 5'000'000.0, .bdp_multiple = tuning.bdp_multiple.value_or(2.0), .target_queue_ms = 250};
}

BoundedSettings bounded_settings(const TransportTuning& tuning) {
  return {.bdp_multiple = tuning.bdp_multiple.value_or(4.0), .target_queue_ms = tuning.target_queue_ms};
}

BoundedController::BoundedController(const BoundedSettings& settings, Instant now, uint64_t mtu)
    : floor_rate_(settings.floor_rate),
      interval_start_(now),
      last_log_(now),
      mtu_(mtu),
      bdp_multiple_(settings.bdp_multiple),
      target_queue_ms_(settings.target_queue_ms) {}

void BoundedController::on_sent(Instant, uint64_t, uint64_t) {}
void BoundedController::on_ack_batch(Instant, uint64_t, bool, std::optional<uint64_t>) {}
void BoundedController::on_congestion(Instant, Instant, bool, uint64_t) {}

void BoundedController::on_acked(Instant now, Instant, uint64_t bytes, bool app_limited, const RttEstimate& rtt) {
  if (rtt.min > Duration::zero()) min_rtt_ = rtt.min;
  interval_acked_ = saturating_add(interval_acked_, bytes);
  if (app_limited) interval_app_limited_ = saturating_add(interval_app_limited_, bytes);
  if (now - interval_start_ < kRateInterval) return;
  sample_rate(now);
  if (now - last_log_ >= 1s) {
    last_log_ = now;
    log_due_ = rate_ > 0;
  }
}

void BoundedController::sample_rate(Instant now) {
  // An interval spent mostly waiting for the application says nothing about what the path carries, except to a
  // relay, which forwards whatever comes.
  const bool usable = interval_acked_ > 0 && (floor_rate_ || interval_app_limited_ < interval_acked_ / 4);
  if (usable) {
    const double sample = static_cast<double>(interval_acked_) / fractional_seconds(now - interval_start_);
    if (!(rate_ > 0)) {
      rate_ = sample;
    } else if (sample > rate_) {
      rate_ = 0.5 * rate_ + 0.5 * sample;
    } else {
      rate_ = 0.875 * rate_ + 0.125 * sample;
    }
  }
  interval_acked_ = interval_app_limited_ = 0;
  interval_start_ = now;
}

std::optional<WindowCap> BoundedController::cap() const {
  if (!min_rtt_ || !std::isfinite(rate_) || !(rate_ > 0)) return std::nullopt;
  const double seconds = fractional_seconds(*min_rtt_);
  const uint64_t allowance =
      floor_rate_ ? to_u64(seconds * *floor_rate_) : to_u64(static_cast<double>(target_queue_ms_) / 1000.0 * rate_);
  const uint64_t mtu = mtu_ == 0 ? 1 : mtu_;
  const uint64_t initial_floor = std::min(std::max(saturating_mul(2, mtu), uint64_t{14'720}), saturating_mul(10, mtu));
  const uint64_t floor = std::max(allowance, initial_floor);
  const uint64_t cap = std::max(to_u64(bdp_multiple_ * rate_ * seconds), floor);
  return WindowCap{.floor = floor, .cap = cap};
}

uint64_t BoundedController::window(uint64_t inner) const {
  const auto bound = cap();
  if (log_due_) {
    log_due_ = false;
    log_line(inner);
  }
  return bound ? std::min(bound->cap, inner) : inner;
}

void BoundedController::log_line(uint64_t inner) const {
  const auto bound = cap();
  if (!bound || !kLinkLog.enabled(log::Level::Info)) return;
  const std::string_view mode = floor_rate_ ? "forwarder" : "sender";
  const uint64_t rate_kbps = to_u64(8 * rate_ / 1000);
  const int64_t min_rtt_ms = whole_ms(*min_rtt_);
  const uint64_t bdp = to_u64(fractional_seconds(*min_rtt_) * rate_);
  kLinkLog.info("cc: the window cap and the two estimates it is a product of", {{"cc_mode", mode},
                                                                                {"cc_rate_kbps", rate_kbps},
                                                                                {"cc_min_rtt_ms", min_rtt_ms},
                                                                                {"cc_bdp", bdp},
                                                                                {"cc_floor", bound->floor},
                                                                                {"cc_budget_ms", target_queue_ms_},
                                                                                {"cc_cap", bound->cap},
                                                                                {"cc_inner", inner}});
}

namespace {

class BoundedFactory final : public CongestionFactory {
 public:
  BoundedFactory(BoundedSettings settings, std::string_view name) : settings_(settings), name_(name) {}

  std::string_view name() const override { return name_; }
  Library library() const override { return Library::Bbr; }
  std::optional<uint64_t> library_initial_window() const override { return kBbrInitialWindow; }
  std::unique_ptr<Controller> create(Instant now, uint64_t mtu) const override {
    return std::make_unique<BoundedController>(settings_, now, mtu);
  }

 private:
  BoundedSettings settings_;
  std::string_view name_;
};

}  // namespace

std::shared_ptr<const CongestionFactory> bounded_factory(BoundedSettings settings, std::string_view name) {
  return std::make_shared<BoundedFactory>(settings, name);
}

}  // namespace tavrel::quic::bounded

#pragma once

#include <memory>
#include <optional>

#include "transport/quic/congestion.hpp"
#include "transport/quic/transport_tuning.hpp"

// The library's BBR with its window clamped to a multiple of the measured delivery rate times the minimum RTT: the
// sender's "bbr-bounded", and the relay's "forwarder" with a floor rate.
namespace tavrel::quic::bounded {

struct BoundedSettings {
  std::optional<double> floor_rate;  // bytes per second
  double bdp_multiple = 4.0;
  uint64_t target_queue_ms = 250;
};

BoundedSettings forwarder_settings(const TransportTuning& tuning);
BoundedSettings bounded_settings(const TransportTuning& tuning);

// What the once-a-second "cc:" line reports: the cap and the estimates it is a product of.
struct WindowCap {
  uint64_t floor = 0;
  uint64_t cap = 0;
};

class BoundedController final : public Controller {
 public:
  BoundedController(const BoundedSettings& settings, Instant now, uint64_t mtu);

  void on_sent(Instant now, uint64_t bytes, uint64_t packet_number) override;
  void on_acked(Instant now, Instant sent, uint64_t bytes, bool app_limited, const RttEstimate& rtt) override;
  void on_ack_batch(Instant now, uint64_t bytes_in_flight, bool app_limited,
                    std::optional<uint64_t> largest_acked) override;
  void on_congestion(Instant now, Instant sent, bool persistent, uint64_t lost_bytes) override;
  void on_mtu(uint16_t mtu) override { mtu_ = mtu; }
  uint64_t window(uint64_t inner) const override;
  uint64_t initial_window(uint64_t inner) const override { return inner; }
  std::unique_ptr<Controller> clone() const override { return std::make_unique<BoundedController>(*this); }

  double rate() const { return rate_; }
  // None until there is a minimum RTT and a delivery rate to build it from.
  std::optional<WindowCap> cap() const;

 private:
  void sample_rate(Instant now);
  void log_line(uint64_t inner) const;

  std::optional<double> floor_rate_;
  Instant interval_start_;
  Instant last_log_;
  std::optional<Duration> min_rtt_;
  uint64_t interval_acked_ = 0;
  uint64_t interval_app_limited_ = 0;
  double rate_ = 0;
  uint64_t mtu_;
  double bdp_multiple_;
  uint64_t target_queue_ms_;
  mutable bool log_due_ = false;
};

std::shared_ptr<const CongestionFactory> bounded_factory(BoundedSettings settings, std::string_view name);

}  // namespace tavrel::quic::bounded

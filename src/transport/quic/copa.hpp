#pragma once

#include <memory>
#include <optional>

#include "transport/quic/congestion.hpp"

namespace tavrel::quic {

// A delay-based controller after Copa, counted in bytes: it aims at a rate of one MTU per delta times the queueing
// delay, and a lossy round doubles delta (up to 0.5) instead of cutting the window.
class CopaController final : public Controller {
 public:
  CopaController(uint64_t mtu, double delta);

  void on_sent(Instant now, uint64_t bytes, uint64_t packet_number) override;
  void on_acked(Instant now, Instant sent, uint64_t bytes, bool app_limited, const RttEstimate& rtt) override;
  void on_ack_batch(Instant now, uint64_t bytes_in_flight, bool app_limited,
                    std::optional<uint64_t> largest_acked) override;
  void on_congestion(Instant now, Instant sent, bool persistent, uint64_t lost_bytes) override;
  void on_mtu(uint16_t mtu) override;
  uint64_t window(uint64_t inner) const override;
  uint64_t initial_window(uint64_t inner) const override;
  std::unique_ptr<Controller> clone() const override { return std::make_unique<CopaController>(*this); }

  double delta() const { return delta_; }
  uint64_t min_window() const { return min_cwnd_; }
  uint64_t velocity() const { return velocity_; }
  bool in_slow_start() const { return slow_start_; }

 private:
  // The minimum of the samples in the current and the previous window of time.
  struct MinFilter {
    Duration current{};
    Duration previous{};
    std::optional<Instant> start;

    void add(Instant now, Duration sample, Duration span);
    Duration min() const { return std::min(current, previous); }
  };

  bool should_increase() const;
  void track_velocity(bool increase);
  void move_window(uint64_t bytes, bool increase);

  uint64_t cwnd_;
  uint64_t mtu_;
  uint64_t min_cwnd_;
  double base_delta_;
  double delta_;
  uint64_t last_sent_pn_ = 0;
  uint64_t round_end_pn_ = 0;
  uint64_t round_acked_ = 0;
  uint64_t round_lost_ = 0;
  double round_loss_ = 0;
  bool round_ended_ = false;
  uint64_t velocity_ = 1;
  uint64_t last_round_cwnd_ = 0;
  uint32_t same_direction_rounds_ = 0;
  bool cwnd_not_grown_ = false;
  MinFilter standing_;
  MinFilter min_rtt_;
  bool slow_start_ = true;
};

std::shared_ptr<const CongestionFactory> copa_factory(double delta);

}  // namespace tavrel::quic

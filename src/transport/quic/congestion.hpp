#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "common/base/time.hpp"

namespace tavrel::quic {

// What the connection's RTT estimator knows when an acknowledgement arrives. Zero means no sample yet.
struct RttEstimate {
  Duration smoothed{};
  Duration latest{};
  Duration min{};
};

// A controller of our own that decides a connection's congestion window. The connection calls it on every packet
// and acknowledgement, on that connection's thread; the calls are fixed arithmetic and allocate nothing.
class Controller {
 public:
  virtual ~Controller() = default;

  virtual void on_sent(Instant now, uint64_t bytes, uint64_t packet_number) = 0;
  virtual void on_acked(Instant now, Instant sent, uint64_t bytes, bool app_limited, const RttEstimate& rtt) = 0;
  // The end of one acknowledgement frame's worth of on_acked calls.
  virtual void on_ack_batch(Instant now, uint64_t bytes_in_flight, bool app_limited,
                            std::optional<uint64_t> largest_acked) = 0;
  virtual void on_congestion(Instant now, Instant sent, bool persistent, uint64_t lost_bytes) = 0;
  virtual void on_mtu(uint16_t mtu) = 0;

  // The window in bytes. `inner` is the window of the library's controller underneath, for one that wraps it.
  virtual uint64_t window(uint64_t inner) const = 0;
  virtual uint64_t initial_window(uint64_t inner) const = 0;
  virtual std::unique_ptr<Controller> clone() const = 0;
};

// How a connection's window is decided: by one of the library's own controllers, by ours over the library's BBR, or
// by ours alone. Shared and read-only: every connection made with the transport settings asks it once.
class CongestionFactory {
 public:
  enum class Library { Bbr, Cubic, Reno };

  virtual ~CongestionFactory() = default;

  virtual std::string_view name() const = 0;
  // The library's controller that runs underneath; ours, if any, wraps it.
  virtual Library library() const = 0;
  // Whether the library's controller still sees the events (it does when ours wraps it).
  virtual bool library_runs() const { return true; }
  virtual std::optional<uint64_t> library_initial_window() const { return std::nullopt; }
  // Ours, for a new connection; none when the library's controller decides alone.
  virtual std::unique_ptr<Controller> create(Instant now, uint64_t mtu) const = 0;
};

// The library's BBR with the 240,000-byte first window that media needs, CUBIC, or NewReno, each alone.
std::shared_ptr<const CongestionFactory> library_factory(CongestionFactory::Library library);

inline constexpr uint64_t kBbrInitialWindow = 240'000;

// Conversions that saturate, as every controller's arithmetic does.
constexpr uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
constexpr uint64_t saturating_sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }
constexpr uint64_t saturating_mul(uint64_t a, uint64_t b) { return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b; }
uint64_t to_u64(double value);  // not a number or negative is 0; too large is the largest

}  // namespace tavrel::quic

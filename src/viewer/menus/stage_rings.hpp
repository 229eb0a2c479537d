#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/base/enum_table.hpp"
#include "stream/wire/encoded_packet.hpp"

// The latency of each stage of the picture's way, from the host's capture to this window's present, over the last
// 600 pictures. Plain data: the window owns it and fills it on the main thread.
namespace tavrel::menus {

class Ring {
 public:
  static constexpr size_t kSize = 600;

  void push(uint32_t sample_us);
  // The sample at ceil(fraction x n) - 1 of the n kept, in ascending order; 0 while the ring is empty.
  uint32_t percentile(double fraction) const;

 private:
  std::array<uint32_t, kSize> samples_{};
  size_t next_ = 0;
  bool wrapped_ = false;
};

enum class Stage : uint8_t { Capture, Encode, SendQueue, Network, ReceiveQueue, Decode, Present, Total, Last = Total };
inline constexpr size_t kStageCount = kEnumCount<Stage>;

// The medians of the eight stages in their order, then the 95th percentile of the total; microseconds.
struct StageReport {
  std::array<uint32_t, kStageCount> median_us{};
  uint32_t total_p95_us = 0;

  uint32_t median(Stage stage) const { return median_us[static_cast<size_t>(stage)]; }
};

class StageRings {
 public:
  // One picture: the host's three stages, then ours. The network stage is half the round trip; the total is the
  // sum, held at the largest u32 rather than wrapping.
  void record(const wire::StageTimings& host, uint32_t receive_queue_us, uint32_t decode_us, uint32_t present_us,
              uint64_t round_trip_us);
  StageReport report() const;

 private:
  std::array<Ring, kStageCount> rings_;
};

}  // namespace tavrel::menus

#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

// The latest link statistics, shared between the session (and its datagram receiver), which write them, and the
// window's statistics overlay, which reads them on the main thread. Every access holds the lock for a copy or a few
// stores, never across a wait.
namespace tavrel::media {

enum class LinkClass : uint8_t { Unknown, Clean, Congested, Lossy };

std::string_view link_class_name(LinkClass link_class);  // "Unknown", "Clean", "Congested", "Lossy"

struct AudioLinkStats {
  uint64_t lost = 0;
  uint64_t resyncs = 0;
  uint64_t late = 0;
  uint32_t held_ms = 0;
  uint8_t audio_loss_pct = 0;

  bool operator==(const AudioLinkStats&) const = default;
};

// The datagram receiver's counters, written as one block. The second counts frames its reassembly abandoned, the
// third shards missing; the fifth and sixth are bursts and the sum of their lengths; the eighth the longest burst.
struct DatagramCounters {
  std::array<uint64_t, 7> counts{};
  uint32_t burst_max = 0;

  uint64_t frames_abandoned() const { return counts[1]; }

  bool operator==(const DatagramCounters&) const = default;
};

// 255 while no link report has classified the link yet.
inline constexpr uint8_t kNoLinkClass = 255;

struct LinkStats {
  std::optional<AudioLinkStats> audio;  // only when audio comes as datagrams
  std::optional<uint32_t> rtt_floor_ms;
  DatagramCounters datagrams;
  float loss = 0;
  uint32_t goodput_kbps = 0;
  uint32_t rtt_ms = 0;
  uint8_t link_class = kNoLinkClass;  // a LinkClass, Unknown stored as 255

  bool operator==(const LinkStats&) const = default;
};

class LinkShared {
 public:
  // A copy of the latest record; the empty one while none has been written.
  LinkStats latest() const;
  void store(const LinkStats& stats);

  // The datagram receiver's block, and the longest burst it has seen since the last take.
  void store_datagram_counters(const DatagramCounters& counters, uint32_t longest_burst);
  uint32_t take_burst_max();

 private:
  mutable std::mutex mutex_;
  std::optional<LinkStats> stats_;
  uint32_t burst_max_since_report_ = 0;
};

LinkStats latest_link_stats(const LinkShared& shared);

}  // namespace tavrel::media

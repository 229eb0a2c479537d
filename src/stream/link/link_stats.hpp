#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

// The latest link statistics, shared between the session (and its datagram receiver), which write them, and the
// window's statistics overlay, which reads them on the main thread. Every access holds the lock for a copy or a few
// stores, never across a wait.
namespace tavrel::link {

enum class LinkClass : uint8_t { Unknown, Clean, Congested, Lossy, Last = Lossy };

std::string_view link_class_name(LinkClass link_class);  // "Unknown", "Clean", "Congested", "Lossy"

struct AudioLinkStats {
  uint64_t lost = 0;
  uint64_t resyncs = 0;
  uint64_t late = 0;
  uint32_t held_ms = 0;
  uint8_t audio_loss_pct = 0;

  bool operator==(const AudioLinkStats&) const = default;
};

// The reassembly's loss counters, as the datagram receiver last published them. They only grow while one receiver
// runs; a receiver on a new connection starts them again from 0.
struct DatagramCounters {
  uint64_t frames = 0;        // frames accounted, completed or abandoned
  uint64_t abandoned = 0;     // frames given up incomplete
  uint64_t missing = 0;       // shard slots that held no shard when their frame was accounted
  uint64_t expected = 0;      // shard slots accounted
  uint64_t runs = 0;          // bursts: runs of consecutive missing slots
  uint64_t lost_in_runs = 0;  // the sum of their lengths
  uint64_t late_shards = 0;   // shards for a frame already given up
  uint32_t longest_run = 0;   // the longest burst so far

  bool operator==(const DatagramCounters&) const = default;
};

// What the datagram receivers of a session delivered, over the whole session.
struct DatagramDelivery {
  uint64_t shards = 0;          // video shard datagrams whose header parsed
  uint64_t frames = 0;          // frames the reassembly completed
  uint64_t frames_skipped = 0;  // frame ids given up by in-order delivery because they never completed
  uint64_t frames_unseen = 0;   // frame ids of which not one shard arrived
  uint64_t audio_datagrams = 0;
  uint64_t shards_refused = 0;  // shards the reassembly had no room for, whatever their frame claimed

  bool operator==(const DatagramDelivery&) const = default;
};

// 255 while no link report has classified the link yet.
inline constexpr uint8_t kNoLinkClass = 255;

struct LinkStats {
  std::optional<AudioLinkStats> audio;  // only when audio comes as datagrams
  std::optional<uint32_t> rtt_floor_ms;
  DatagramCounters datagrams;
  DatagramDelivery delivery;
  std::optional<uint32_t> echo_rtt_ms;  // the last matched echo's round trip through the whole media path
  float loss = 0;
  uint32_t goodput_kbps = 0;
  uint32_t rtt_ms = 0;
  uint8_t link_class = kNoLinkClass;  // a LinkClass, Unknown stored as 255

  bool operator==(const LinkStats&) const = default;
};

// What one link report measured, stored into the record without touching the receiver's counters.
struct ReportedLink {
  float loss = 0;
  uint32_t goodput_kbps = 0;
  uint32_t rtt_ms = 0;
  std::optional<uint32_t> rtt_floor_ms;
  uint8_t link_class = kNoLinkClass;
};

class LinkShared {
 public:
  // A copy of the latest record; the empty one while none has been written.
  LinkStats latest() const;
  void store(const LinkStats& stats);

  // The datagram receiver's block, and the longest burst it has seen since the last take.
  void store_datagram_counters(const DatagramCounters& counters, uint32_t longest_burst);
  void store_delivery(const DatagramDelivery& delivery);
  void store_echo_rtt(uint32_t rtt_ms);
  void store_report(const ReportedLink& report);
  void store_audio(const AudioLinkStats& audio);
  uint32_t take_burst_max();

 private:
  mutable std::mutex mutex_;
  std::optional<LinkStats> stats_;
  uint32_t burst_max_since_report_ = 0;
};

LinkStats latest_link_stats(const LinkShared& shared);

}  // namespace tavrel::link

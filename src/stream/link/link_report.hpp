#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "common/base/time.hpp"
#include "stream/link/link_stats.hpp"
#include "stream/link/media_handles.hpp"
#include "stream/link/rtt_estimator.hpp"
#include "stream/wire/client_message.hpp"

// What the viewer tells the host of the link every quarter second: loss and RTT of the QUIC path, the rate that
// arrives, how late video arrives against its own clock, the datagram receiver's losses, lost audio, and how often
// the decoder held things up. It also keeps the shared record that the statistics overlay reads. Time comes in as
// an argument; on the session's task.
namespace tavrel::link {

// The audio jitter buffer's cumulative counts.
struct AudioCounts {
  uint64_t stored = 0;
  uint64_t lost = 0;
  uint64_t late = 0;
  uint64_t resyncs = 0;
  uint64_t held_packets = 0;  // 20 ms each
};

// The percentage of audio packets lost over the last eight reports, rounded up.
class AudioLossWindow {
 public:
  uint8_t add(uint64_t stored_total, uint64_t lost_total);

 private:
  std::array<std::pair<uint64_t, uint64_t>, 8> slots_{};  // (lost, stored + lost) per report
  size_t next_ = 0;
  uint64_t stored_before_ = 0;
  uint64_t lost_before_ = 0;
};

struct ReportInputs {
  Instant now;
  std::optional<ConnectionSample> sample;  // none when the session has no connection to read
  std::optional<AudioCounts> audio;
  uint64_t decoder_stalls_total = 0;  // packets that found the decode channel full, over the session
};

class LinkReporter {
 public:
  LinkReporter(std::shared_ptr<LinkShared> link, FixedSettings fixed, bool video_datagrams, bool audio_datagrams,
               Instant start);

  // Every video packet that reaches the loop: its bytes and how late it came against the first one.
  void on_video_packet(uint64_t bytes, uint64_t pts_ms, Instant now);
  // The latest arrival skew, for the statistics line.
  int64_t latest_skew_ms() const { return latest_skew_ms_.value_or(0); }

  wire::LinkReport report(const ReportInputs& in);
  // The media moved to another connection: its totals are where the next report counts from.
  void rebase(const ConnectionSample& sample) {
    sent_before_ = sample.packets_sent;
    lost_before_ = sample.packets_lost;
    estimator_ = RttEstimator{};  // the old path's floor says nothing of the new one
  }

 private:
  struct Rate {
    uint64_t bytes = 0;
    Duration elapsed{};
    uint32_t last_kbps = 0;
  };

  wire::LinkReport measure(const ReportInputs& in);
  uint32_t rate_kbps(uint64_t bytes, Duration elapsed);
  wire::BurstReport bursts();
  void log_report(const wire::LinkReport& report, LinkClass link_class) const;

  std::shared_ptr<LinkShared> link_;
  FixedSettings fixed_;
  bool video_datagrams_;
  bool audio_datagrams_;
  RttEstimator estimator_;
  Rate rate_;
  Instant last_report_;
  uint64_t bytes_ = 0;
  uint64_t lost_before_ = 0;
  uint64_t sent_before_ = 0;
  DatagramCounters datagrams_before_;
  AudioLossWindow audio_loss_;
  uint64_t stalls_before_ = 0;
  std::optional<std::pair<Instant, uint64_t>> first_video_;  // arrival and pts_ms
  std::optional<int64_t> latest_skew_ms_;
  std::optional<int64_t> least_skew_ms_;  // since the previous report
};

}  // namespace tavrel::link

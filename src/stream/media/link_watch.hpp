#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "common/base/time.hpp"
#include "stream/media/echo_exchange.hpp"
#include "stream/media/link_report.hpp"
#include "stream/media/media_handles.hpp"
#include "stream/wire/client_message.hpp"

// The loop's own picture of the link: the echo that times the whole media path, the link report that tells the
// host what the viewer measured, and the round trips that the path choice will weigh. On the session's task.
namespace tavrel::media {

// The echo round trips measured while the media is on the relay: the last 32.
class RelayedRtts {
 public:
  void add(uint32_t rtt_ms);
  // The median of the window, or none while it is empty.
  std::optional<uint32_t> typical() const;

 private:
  std::deque<uint32_t> window_;
};

struct LinkWatchSettings {
  FixedSettings fixed;
  bool has_connection = false;  // without one, the fixed settings stand in for a measurement
  bool video_datagrams = false;
  bool audio_datagrams = false;
};

class LinkWatch {
 public:
  LinkWatch(MediaHandles handles, LinkWatchSettings settings, Instant now);

  std::optional<wire::Echo> echo_due(Instant now);
  void echo_sent(uint64_t token, Instant now) { echo_.sent(token, now); }
  // The media moved to the connection now in the shared slot.
  void path_changed();
  // Only a round trip measured while the media is on the relay counts towards the relay's typical one.
  void on_echo_reply(uint64_t token, Instant now, bool on_relay = true);

  // Every video packet that arrives.
  void on_video_packet(uint64_t bytes, uint64_t pts_ms, Instant now) { reporter_.on_video_packet(bytes, pts_ms, now); }
  // Every one that reaches decoding: whether it is one that brings a link report forward.
  bool on_decoding();
  wire::LinkReport report(Instant now, std::optional<AudioCounts> audio, uint64_t decoder_stalls_total);

  int64_t latest_skew_ms() const { return reporter_.latest_skew_ms(); }
  uint32_t echo_rtt_ms() const { return echo_.last_rtt_ms().value_or(0); }
  const RelayedRtts& relayed_rtts() const { return relayed_; }

 private:
  MediaHandles handles_;
  LinkWatchSettings settings_;
  EchoExchange echo_;
  LinkReporter reporter_;
  RelayedRtts relayed_;
  uint64_t video_packets_ = 0;
};

}  // namespace tavrel::media

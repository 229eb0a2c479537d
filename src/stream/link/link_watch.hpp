#pragma once

#include <cstdint>
#include <optional>

#include "common/base/time.hpp"
#include "stream/link/echo_exchange.hpp"
#include "stream/link/link_report.hpp"
#include "stream/link/media_handles.hpp"
#include "stream/wire/client_message.hpp"

// The loop's own picture of the link: the echo that times the whole media path and the link report that tells the
// host what the viewer measured. It samples whatever connection the handles' slot holds: the one that carries the
// media, which on a relay without datagrams is the relay's own, though the session then has no media connection of
// its own. On the session's task.
namespace tavrel::link {

struct LinkWatchSettings {
  FixedSettings fixed;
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
  // The round trip of the echo it answers, when it answers the one in flight.
  std::optional<uint32_t> on_echo_reply(uint64_t token, Instant now);

  // Every video packet that arrives.
  void on_video_packet(uint64_t bytes, uint64_t pts_ms, Instant now) { reporter_.on_video_packet(bytes, pts_ms, now); }
  // Every one that reaches decoding: whether it is one that brings a link report forward.
  bool on_decoding();
  wire::LinkReport report(Instant now, std::optional<AudioCounts> audio, uint64_t decoder_stalls_total);

  int64_t latest_skew_ms() const { return reporter_.latest_skew_ms(); }
  uint32_t echo_rtt_ms() const { return echo_.last_rtt_ms().value_or(0); }

 private:
  MediaHandles handles_;
  LinkWatchSettings settings_;
  EchoExchange echo_;
  LinkReporter reporter_;
  uint64_t video_packets_ = 0;
};

}  // namespace tavrel::link

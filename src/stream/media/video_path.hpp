#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/base/time.hpp"
#include "stream/datagrams/datagram_line.hpp"
#include "stream/media/arrival_limit.hpp"
#include "stream/media/decode_backlog.hpp"
#include "stream/media/decode_thread.hpp"
#include "stream/media/frame_rate_ceiling.hpp"
#include "stream/media/keyframe_asker.hpp"
#include "stream/media/screen_times.hpp"
#include "stream/media/session.hpp"
#include "stream/wire/client_message.hpp"

// The loop's share of video: each packet from the host on its way to the decode thread, the decode thread's
// reports, the keyframe watchdog and, once a second, the statistics line and the decoder's frame-rate ceiling.
// Time comes in as an argument; what it answers is what to send the host. On the session's task.
namespace tavrel::media {

// What the rest of the loop adds to the statistics line, gathered only when the line is written.
struct LineFigures {
  int64_t drift_ms = 0;  // the latest arrival skew of a video packet
  uint32_t echo_rtt_ms = 0;
  datagrams::DatagramFigures datagrams;
  // The jitter buffer's state: 20 ms a held packet, saturating; the packets it concealed, refused as late, and the
  // times it jumped ahead.
  uint32_t audio_held_ms = 0;
  uint64_t audio_concealed = 0;
  uint64_t audio_late = 0;
  uint64_t audio_resyncs = 0;
  // What arrived on the direct connection since the last line; nothing while the media has none.
  uint64_t dg_rx = 0;
  uint64_t udp_rx = 0;
};

// The datagram receiver's counts that call for a keyframe when they move.
struct DatagramLosses {
  uint64_t abandoned = 0;      // frames its reassembly gave up
  uint64_t never_arrived = 0;  // frame ids that no shard reached
};

struct VideoSettings {
  std::vector<wire::MonitorInfo> monitors;  // as the host advertised them, the first that Hello asked for
  std::vector<VideoCodec> offered;          // Hello's codecs: without the test codec, its packets are never decoded
  std::optional<uint32_t> rate_limit_kbps;  // the arrival limit, when the switch is on
  // Counts every whole picture that goes no further than this path or the decoder: the window's share of them.
  std::shared_ptr<std::atomic<uint64_t>> lost;
  std::function<LineFigures()> line_figures;
  std::function<DatagramLosses()> datagram_losses;  // only when video comes as datagrams
};

// What the loop sends after a step, in order; and whether the decode thread has gone.
struct VideoActions {
  std::vector<wire::MediaClientToHost> send;
  bool decoder_gone = false;
  bool placed = false;            // past the rate limit, for an advertised monitor: its arrival counts for the link
  bool reached_decoding = false;  // handed on, queued or dropped by the backlog rule
};

class VideoPath {
 public:
  VideoPath(VideoSettings settings, SessionSummary& summary, Instant now);

  VideoActions on_packet(wire::EncodedPacket packet, Instant now, DecodeChannel& channel, size_t messages_waiting);
  std::optional<wire::MediaClientToHost> on_report(const DecodeReport& report, Instant now);
  std::optional<wire::MediaClientToHost> on_tick(Instant now, uint64_t screens_waiting);
  // The room branch: false when the decode thread has gone.
  bool feed(DecodeChannel& channel) { return backlog_.feed(channel); }
  bool holding() const { return !backlog_.empty(); }

  // The window's cap changed: what to tell the host now.
  wire::MaxFrameRate set_window_cap(std::optional<uint32_t> fps);
  std::optional<uint32_t> decoder_ceiling() const { return ceiling_.ceiling(); }

 private:
  bool advertised(uint16_t monitor);
  bool offered(const wire::EncodedPacket& packet);
  void hand_to_decoder(wire::EncodedPacket packet, Instant now, DecodeChannel& channel, VideoActions& actions);
  void close_window(const wire::EncodedPacket& packet, Instant now, DecodeChannel& channel, size_t messages_waiting,
                    VideoActions& actions);
  void ask(const KeyframeAsk& ask, Instant now, std::vector<wire::MediaClientToHost>& send);
  std::optional<KeyframeReason> datagram_reason();
  void lose(uint64_t pictures);

  VideoSettings settings_;
  SessionSummary& summary_;
  std::optional<ArrivalLimit> limit_;
  ScreenTimes screens_;
  DecodeBacklog backlog_;
  KeyframeAsker asker_;
  FrameRateCeiling ceiling_;
  std::optional<uint32_t> window_cap_;
  bool warned_unadvertised_ = false;
  bool warned_unoffered_ = false;
  bool warned_behind_ = false;
  DatagramLosses losses_before_;

  // The statistics window.
  Instant window_start_;
  uint32_t arrived_ = 0;
  uint32_t found_full_ = 0;
  uint64_t bytes_ = 0;
  uint64_t decoded_at_start_ = 0;
  uint64_t drops_at_start_ = 0;
};

}  // namespace tavrel::media

#include "stream/media/video_path.hpp"

#include <algorithm>
#include <format>
#include <limits>

#include "common/base/log.hpp"

namespace tavrel::media {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};

uint32_t saturating_add(uint32_t value, uint32_t more) {
  return value > std::numeric_limits<uint32_t>::max() - more ? std::numeric_limits<uint32_t>::max() : value + more;
}

std::string fps_text(std::optional<uint32_t> fps) { return fps ? std::to_string(*fps) : "None"; }

}  // namespace

VideoPath::VideoPath(VideoSettings settings, SessionSummary& summary, Instant now)
    : settings_(std::move(settings)), summary_(summary), window_start_(now) {
  if (settings_.rate_limit_kbps) limit_.emplace(*settings_.rate_limit_kbps);
}

bool VideoPath::advertised(uint16_t monitor) {
  if (settings_.monitors.empty()) return monitor == 0;
  return std::ranges::find(settings_.monitors, monitor, &wire::MonitorInfo::monitor_id) != settings_.monitors.end();
}

// The test codec, and Qoi, which has no decoder of its own and is judged as it, reach a decoder only when Hello
// offered the test codec, which it does only when asked to. The other codecs have decoders of their own that check
// what they are given, and HEVC comes as 4:4:4 where that was asked for, whether the list names it or not.
bool VideoPath::offered(const wire::EncodedPacket& packet) {
  if (packet.codec != VideoCodec::Rle && packet.codec != VideoCodec::Qoi) return true;
  if (std::ranges::contains(settings_.offered, VideoCodec::Rle)) return true;
  ++summary_.unoffered;
  if (!std::exchange(warned_unoffered_, true)) {
    kLog.warn("video: the host is sending a codec this client did not offer; those frames are dropped",
              {{"codec", debug_name(packet.codec)}, {"offered", settings_.offered.size()}});
  }
  return false;
}

void VideoPath::lose(uint64_t pictures) {
  if (settings_.lost) *settings_.lost += pictures;
}

void VideoPath::ask(const KeyframeAsk& ask, Instant now, std::vector<wire::MediaClientToHost>& send) {
  if (asker_.ask(ask, now)) send.emplace_back(wire::RequestKeyframe{});
  summary_.keyframes_asked = asker_.asked_total();
}

// A frame that the datagrams lost spoils the pictures after it until a keyframe comes.
std::optional<KeyframeReason> VideoPath::datagram_reason() {
  if (!settings_.datagram_losses) return std::nullopt;
  const DatagramLosses now = settings_.datagram_losses();
  const DatagramLosses before = std::exchange(losses_before_, now);
  if (now.abandoned > before.abandoned) return KeyframeReason::Abandoned;
  if (now.never_arrived != before.never_arrived) return KeyframeReason::NeverArrived;
  return std::nullopt;
}

VideoActions VideoPath::on_packet(wire::EncodedPacket packet, Instant now, DecodeChannel& channel,
                                  size_t messages_waiting) {
  VideoActions actions;
  summary_.most_messages_waiting = std::max<uint64_t>(summary_.most_messages_waiting, messages_waiting);
  arrived_ = saturating_add(arrived_, 1);
  ++summary_.video_packets;
  if (limit_ && !limit_->admit(packet.data.size(), now)) {
    ++summary_.rate_limited;
    lose(1);
    return actions;
  }
  bytes_ += packet.data.size();
  summary_.video_bytes += packet.data.size();

  if (!advertised(packet.monitor_id)) {
    ++summary_.unadvertised;
    lose(1);
    if (!std::exchange(warned_unadvertised_, true)) {
      std::vector<uint16_t> ids;
      ids.reserve(settings_.monitors.size());
      for (const auto& monitor : settings_.monitors) ids.push_back(monitor.monitor_id);
      kLog.warn(
          "session: the host is streaming a monitor it did not advertise; those frames are dropped because "
          "nothing can place them",
          {{"monitor_id", packet.monitor_id}, {"advertised", ids}});
    }
    return actions;
  }
  if (!offered(packet)) {
    lose(1);
    return actions;
  }
  actions.placed = true;

  const bool intra_only = is_intra_only(packet.codec);
  const std::optional<KeyframeReason> lost = datagram_reason();
  switch (screens_.admit(packet)) {
    case Lateness::Superseded:
      ++summary_.late;
      ++summary_.late_superseded;
      lose(1);
      return actions;
    case Lateness::Late:
      ++summary_.late;
      lose(1);
      ask({KeyframeReason::ArrivedLate, packet.monitor_id, packet.codec, intra_only}, now, actions.send);
      return actions;
    case Lateness::Fresh:
      break;
  }
  if (packet.keyframe) asker_.on_keyframe();

  const wire::EncodedPacket shown{.pts_ms = packet.pts_ms,
                                  .keyframe = packet.keyframe,
                                  .rung = packet.rung,
                                  .codec = packet.codec,
                                  .monitor_id = packet.monitor_id};
  actions.reached_decoding = true;
  hand_to_decoder(std::move(packet), now, channel, actions);
  if (lost && !shown.keyframe) ask({*lost, std::nullopt, shown.codec, intra_only}, now, actions.send);
  if (!actions.decoder_gone) close_window(shown, now, channel, messages_waiting, actions);
  return actions;
}

void VideoPath::hand_to_decoder(wire::EncodedPacket packet, Instant now, DecodeChannel& channel,
                                VideoActions& actions) {
  const VideoCodec codec = packet.codec;
  const Handed handed = backlog_.hand(std::move(packet), now, channel);
  if (handed.fate == Handed::Fate::Closed) {
    actions.decoder_gone = true;
    return;
  }
  if (handed.found_full) {
    found_full_ = saturating_add(found_full_, 1);
    ++summary_.decoder_stalls;
  }
  if (!handed.behind) return;
  summary_.backlog_dropped += handed.dropped;
  lose(handed.dropped);
  if (!std::exchange(warned_behind_, true)) {
    kLog.warn(
        "video: the decoder is slower than frames are arriving; dropping what waited and asking for a keyframe, "
        "without holding up the pointer or anything else. Watch dec_ms and dec_stalls on the lines below",
        {{"limit_ms", whole_ms(kBacklogLimit)},
         {"queue", handed.queue},
         {"dropped", handed.dropped},
         {"codec", debug_name(codec)}});
  }
  if (handed.spoiled) {
    ask({KeyframeReason::DecoderBehind, handed.spoiled->monitor, handed.spoiled->codec, false}, now, actions.send);
  }
}

void VideoPath::close_window(const wire::EncodedPacket& packet, Instant now, DecodeChannel& channel,
                             size_t messages_waiting, VideoActions& actions) {
  const Duration length = now - window_start_;
  if (length < 1s) return;
  const uint64_t decoded = summary_.decoded - decoded_at_start_;
  const uint64_t drops = summary_.backlog_dropped - drops_at_start_;
  if (kLog.enabled(log::Level::Info)) {
    const double mbit_s = static_cast<double>(bytes_) * 8 / 1e6 / fractional_seconds(length);
    const LineFigures more = settings_.line_figures ? settings_.line_figures() : LineFigures{};
    kLog.info("client video: decoded per second", {{"fps", decoded},
                                                   {"arrived", arrived_},
                                                   {"mbit_s", std::format("{:.1f}", mbit_s)},
                                                   {"rung", packet.rung},
                                                   {"drift_ms", more.drift_ms},
                                                   {"dec_stalls", found_full_},
                                                   {"audio_held_ms", more.audio_held_ms},
                                                   {"audio_concealed", more.audio_concealed},
                                                   {"audio_late", more.audio_late},
                                                   {"audio_resyncs", more.audio_resyncs},
                                                   {"echo_rtt_ms", more.echo_rtt_ms},
                                                   {"shards_rx", more.datagrams.shards_rx},
                                                   {"frames_done", more.datagrams.frames_done},
                                                   {"frames_gone", more.datagrams.frames_gone},
                                                   {"frames_missing", more.datagrams.frames_missing},
                                                   {"frames_lost", more.datagrams.frames_lost},
                                                   {"shard_loss", more.datagrams.shard_loss},
                                                   {"shard_late", more.datagrams.shard_late},
                                                   {"msgq", messages_waiting},
                                                   {"decq", channel.queued()},
                                                   {"dg_rx", more.dg_rx},
                                                   {"udp_rx", more.udp_rx}});
  }
  const CeilingWindow window{
      .arrived = arrived_, .decoded = decoded, .found_full = found_full_, .backlog_drops = drops};
  if (const auto change = ceiling_.judge(window)) {
    const auto sent = lower_limit(window_cap_, ceiling_.ceiling());
    const std::string_view change_name = *change == CeilingChange::Lowered ? "Lowered" : "Lifted";
    kLog.info("video: the decoder's frame-rate ceiling changed; the host is told the lower of it and the window's",
              {{"decode_cap", fps_text(ceiling_.ceiling())},
               {"window_cap", fps_text(window_cap_)},
               {"sent_to_host", fps_text(sent)},
               {"arrived", arrived_},
               {"decoded", decoded},
               {"change", change_name}});
    actions.send.emplace_back(wire::MaxFrameRate{sent});
  }
  window_start_ = now;
  arrived_ = 0;
  found_full_ = 0;
  bytes_ = 0;
  decoded_at_start_ = summary_.decoded;
  drops_at_start_ = summary_.backlog_dropped;
}

std::optional<wire::MediaClientToHost> VideoPath::on_report(const DecodeReport& report, Instant now) {
  const bool blocked = is_intra_only(report.codec);
  std::vector<wire::MediaClientToHost> send;
  if (report.waiting) {
    lose(1);
    ask({KeyframeReason::NoPictureYet, report.monitor, report.codec, blocked}, now, send);
  } else if (report.picture) {
    ++summary_.decoded;
  } else {
    // Whatever the decoder's reason, a picture it could not find the memory for among them.
    ++summary_.decode_failures;
    lose(1);
    ask({KeyframeReason::DecodeFailed, report.monitor, report.codec, blocked}, now, send);
  }
  if (send.empty()) return std::nullopt;
  return std::move(send.front());
}

std::optional<wire::MediaClientToHost> VideoPath::on_tick(Instant now, uint64_t screens_waiting) {
  if (!asker_.on_tick(now, screens_waiting != 0)) return std::nullopt;
  summary_.keyframes_asked = asker_.asked_total();
  return wire::RequestKeyframe{};
}

wire::MaxFrameRate VideoPath::set_window_cap(std::optional<uint32_t> fps) {
  window_cap_ = fps;
  return {lower_limit(window_cap_, ceiling_.ceiling())};
}

}  // namespace tavrel::media

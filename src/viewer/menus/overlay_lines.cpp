#include "viewer/menus/overlay_lines.hpp"

#include <format>

#include "common/base/text.hpp"

namespace tavrel::menus {
namespace {

constexpr std::string_view kHelp[] = {
    "KEYBOARD SHORTCUTS",
    "F11 FULLSCREEN THIS WINDOW",
    "CTRL ALT F FULLSCREEN EVERY SCREEN ON ITS OWN DISPLAY",
    "CTRL ALT SHIFT Q  LEAVE FULLSCREEN  ALL SCREENS",
    "CTRL ALT N NETWORK STATS",
    "CTRL ALT UP DOWN  VOLUME",
    "CTRL ALT M MUTE",
    "AUDIO MUTES WHEN THIS WINDOW IS NOT FOCUSED",
    "  MUTE-UNFOCUSED FALSE TO KEEP IT PLAYING",
    "CTRL ALT END   SEND CTRL ALT DEL",
    "CTRL ALT U SEND A FILE  OR DROP ONE ON THIS WINDOW",
    "CTRL ALT B TRANSFER BAR ON THE DESKTOP",
    "CTRL ALT J SHOW THE LAST FILE RECEIVED",
    "CTRL ALT H THIS HELP",
};

double ms(uint32_t us) { return us / 1000.0; }

std::string_view verdict(uint8_t link_class) {
  switch (static_cast<link::LinkClass>(link_class)) {
    case link::LinkClass::Clean:
      return "OK";
    case link::LinkClass::Congested:
      return "CONGESTED";
    case link::LinkClass::Lossy:
      return "LOSSY";
    default:
      return "?";
  }
}

}  // namespace

std::span<const std::string_view> shortcut_help_lines() { return kHelp; }

std::optional<std::string> codec_line(const std::optional<StreamShape>& stream) {
  if (!stream) return std::nullopt;
  return std::format("CODEC {}  {}x{}", ascii_upper(debug_name(stream->codec)), stream->width, stream->height);
}

std::optional<std::string> link_line(const std::optional<link::LinkStats>& link) {
  if (!link || link->link_class == link::kNoLinkClass) return std::nullopt;
  const uint32_t floor = link->rtt_floor_ms.value_or(0);
  const std::string floor_text = link->rtt_floor_ms ? std::to_string(floor) : "--";
  const double ratio = floor == 0 ? 1.0 : static_cast<double>(link->rtt_ms) / floor;
  std::string line = std::format("LINK {}  LOSS {:.1f}%  FLOOR {} MS  x{:.2f}", verdict(link->link_class),
                                 link->loss * 100.0, floor_text, ratio);
  const link::DatagramCounters& datagrams = link->datagrams;
  if (datagrams.missing > 0 || datagrams.runs > 0) {
    const double mean =
        datagrams.runs == 0 ? 0.0 : static_cast<double>(datagrams.lost_in_runs) / static_cast<double>(datagrams.runs);
    line += std::format("  BURST {}/{:.1f}", datagrams.longest_run, mean);
  }
  return line;
}

std::optional<std::string> audio_line(const std::optional<link::LinkStats>& link) {
  if (!link || !link->audio) return std::nullopt;
  const link::AudioLinkStats& audio = *link->audio;
  if (audio.lost == 0 && audio.late == 0) return std::nullopt;
  std::string line =
      std::format("AUDIO {}ms HELD  {}% LOST  {} CONCEALED", audio.held_ms, audio.audio_loss_pct, audio.lost);
  if (audio.resyncs != 0) line += std::format("  {} BREAKS", audio.resyncs);
  if (audio.late != 0) line += std::format("  {} LATE", audio.late);
  return line;
}

std::string latency_line(const StageReport& stages) {
  return std::format("CAP {:.1f}  ENC {:.1f}  ~NET {:.1f}  DEC {:.1f}  PRE {:.1f}  ~TOTAL {:.1f} (p95 {:.1f}) MS",
                     ms(stages.median(Stage::Capture)), ms(stages.median(Stage::Encode)),
                     ms(stages.median(Stage::Network)), ms(stages.median(Stage::Decode)),
                     ms(stages.median(Stage::Present)), ms(stages.median(Stage::Total)), ms(stages.total_p95_us));
}

std::vector<std::string> stats_lines(const StatsSample& sample) {
  std::vector<std::string> lines{
      std::format("FPS {:.0f}  DEC {:.0f}", sample.presented_fps, sample.decoded_fps),
      std::format("NET {:.1f} MBIT  RTT {:.0f} MS", sample.mbit_per_s, sample.rtt_ms),
  };
  for (auto line : {codec_line(sample.stream), link_line(sample.link), audio_line(sample.link)}) {
    if (line) lines.push_back(std::move(*line));
  }
  lines.push_back(latency_line(sample.stages));
  return lines;
}

std::optional<StatsSample> StatsSampler::sample(Instant now, const StatsCounters& counters) {
  owner_.check();
  const double seconds = fractional_seconds(now - since_);
  if (seconds < 1) return std::nullopt;
  StatsSample sample;
  sample.presented_fps = presented_ / seconds;
  sample.decoded_fps = static_cast<double>(counters.frames_decoded - at_start_.frames_decoded) / seconds;
  sample.mbit_per_s = static_cast<double>(counters.bytes_received - at_start_.bytes_received) * 8 / 1e6 / seconds;
  sample.rtt_ms = static_cast<double>(counters.rtt_us) / 1000.0;
  since_ = now;
  at_start_ = counters;
  presented_ = 0;
  return sample;
}

}  // namespace tavrel::menus

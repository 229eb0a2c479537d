#include "stream/link/link_report.hpp"

#include <algorithm>
#include <format>
#include <limits>

#include "common/base/log.hpp"

namespace tavrel::link {

namespace {

constexpr log::Target kLinkLog{"vesk::link"};
constexpr Duration kShortestRateWindow = 100ms;
constexpr uint64_t kFewestPacketsForLoss = 100;

uint64_t rise(uint64_t now, uint64_t before) { return now > before ? now - before : 0; }

template <class To>
To saturate(auto value) {
  return static_cast<To>(
      std::clamp<decltype(value)>(value, std::numeric_limits<To>::min(), std::numeric_limits<To>::max()));
}

uint32_t rise32(uint64_t now, uint64_t before) { return static_cast<uint32_t>(rise(now, before)); }

}  // namespace

uint8_t AudioLossWindow::add(uint64_t stored_total, uint64_t lost_total) {
  const uint64_t stored = rise(stored_total, stored_before_);
  const uint64_t lost = rise(lost_total, lost_before_);
  stored_before_ = stored_total;
  lost_before_ = lost_total;
  slots_[next_] = {lost, stored + lost};
  next_ = (next_ + 1) % slots_.size();
  uint64_t lost_sum = 0;
  uint64_t all_sum = 0;
  for (const auto& [slot_lost, slot_all] : slots_) {
    lost_sum += slot_lost;
    all_sum += slot_all;
  }
  if (all_sum == 0) return 0;
  return static_cast<uint8_t>(std::min<uint64_t>((100 * lost_sum + all_sum - 1) / all_sum, 100));
}

LinkReporter::LinkReporter(std::shared_ptr<LinkShared> link, FixedSettings fixed, bool video_datagrams,
                           bool audio_datagrams, Instant start)
    : link_(std::move(link)),
      fixed_(fixed),
      video_datagrams_(video_datagrams),
      audio_datagrams_(audio_datagrams),
      last_report_(start) {}

void LinkReporter::on_video_packet(uint64_t bytes, uint64_t pts_ms, Instant now) {
  bytes_ += bytes;
  if (!first_video_) first_video_.emplace(now, pts_ms);
  const auto [first_arrival, first_pts] = *first_video_;
  const int64_t since_first = whole_ms(now - first_arrival);
  const auto media_time = static_cast<int64_t>(std::min<uint64_t>(rise(pts_ms, first_pts), INT64_MAX));
  const int64_t skew = since_first - media_time;
  latest_skew_ms_ = skew;
  least_skew_ms_ = std::min(least_skew_ms_.value_or(skew), skew);
}

uint32_t LinkReporter::rate_kbps(uint64_t bytes, Duration elapsed) {
  rate_.bytes += bytes;
  rate_.elapsed += elapsed;
  if (rate_.elapsed < kShortestRateWindow) return rate_.last_kbps;
  const double seconds = std::max(fractional_seconds(rate_.elapsed), 0.001);
  const double kbps = static_cast<double>(rate_.bytes) * 8 / 1000 / seconds;
  rate_.last_kbps = static_cast<uint32_t>(std::clamp(kbps, 0.0, 4'294'967'295.0));
  rate_.bytes = 0;
  rate_.elapsed = {};
  return rate_.last_kbps;
}

wire::BurstReport LinkReporter::bursts() {
  const DatagramCounters now = link_->latest().datagrams;
  const wire::BurstReport report{.first = link_->take_burst_max(),
                                 .second = rise32(now.missing, datagrams_before_.missing),
                                 .third = rise32(now.expected, datagrams_before_.expected),
                                 .fourth = rise32(now.abandoned, datagrams_before_.abandoned)};
  datagrams_before_ = now;
  return report;
}

wire::LinkReport LinkReporter::measure(const ReportInputs& in) {
  wire::LinkReport report;
  report.interval_ms = saturate<uint32_t>(std::max<int64_t>(whole_ms(in.now - last_report_), 0));
  const Duration elapsed = in.now - last_report_;
  last_report_ = in.now;
  report.bytes = std::exchange(bytes_, 0);
  if (video_datagrams_) report.datagram_bursts = bursts();
  const uint32_t rate = rate_kbps(report.bytes, elapsed);
  report.received_kbps = rate;
  if (!in.sample) {
    report.loss = static_cast<float>(fixed_.loss);
    report.goodput_kbps = fixed_.rate_kbps;
    report.rtt_ms = fixed_.rtt_ms;
    return report;
  }
  const uint64_t sent = rise(in.sample->packets_sent, sent_before_);
  const uint64_t lost = rise(in.sample->packets_lost, lost_before_);
  sent_before_ = in.sample->packets_sent;
  lost_before_ = in.sample->packets_lost;
  if (sent >= kFewestPacketsForLoss) {
    report.loss = std::min(static_cast<float>(lost) / static_cast<float>(sent), 1.0F);
  }
  report.rtt_ms = saturate<uint32_t>(std::max<int64_t>(whole_ms(in.sample->rtt), 0));
  report.goodput_kbps = rate;
  return report;
}

wire::LinkReport LinkReporter::report(const ReportInputs& in) {
  wire::LinkReport report = measure(in);
  AudioLinkStats audio;
  if (in.audio) {
    audio = {.lost = in.audio->lost,
             .resyncs = in.audio->resyncs,
             .late = in.audio->late,
             .held_ms = saturate<uint32_t>(std::min<uint64_t>(in.audio->held_packets, UINT64_MAX / 20) * 20),
             .audio_loss_pct = audio_loss_.add(in.audio->stored, in.audio->lost)};
    report.audio_loss_pct = audio.audio_loss_pct;
  }
  report.decoder_stalls = saturate<uint32_t>(rise(in.decoder_stalls_total, stalls_before_));
  stalls_before_ = in.decoder_stalls_total;
  if (least_skew_ms_) report.arrival_skew_ms = saturate<int32_t>(*std::exchange(least_skew_ms_, std::nullopt));
  if (audio_datagrams_ && in.audio) link_->store_audio(audio);

  const LinkClass link_class = estimator_.sample(report.loss, report.rtt_ms);
  link_->store_report(
      {.loss = report.loss,
       .goodput_kbps = report.goodput_kbps,
       .rtt_ms = report.rtt_ms,
       .rtt_floor_ms = estimator_.floor_ms(),
       .link_class = link_class == LinkClass::Unknown ? kNoLinkClass : static_cast<uint8_t>(link_class)});
  log_report(report, link_class);
  return report;
}

void LinkReporter::log_report(const wire::LinkReport& report, LinkClass link_class) const {
  if (!kLinkLog.enabled(log::Level::Debug)) return;
  const LinkStats stats = link_->latest();
  const auto floor = estimator_.floor_ms();
  const float inflation = floor && *floor != 0 ? static_cast<float>(report.rtt_ms) / static_cast<float>(*floor) : 1.0F;
  const std::optional<float> burst_mean =
      stats.datagrams.runs == 0
          ? std::nullopt
          : std::optional(static_cast<float>(stats.datagrams.lost_in_runs) / static_cast<float>(stats.datagrams.runs));
  const std::optional<std::string> burst_reported =
      report.datagram_bursts
          ? std::optional(std::format("[{}, {}, {}, {}]", report.datagram_bursts->first, report.datagram_bursts->second,
                                      report.datagram_bursts->third, report.datagram_bursts->fourth))
          : std::nullopt;
  kLinkLog.debug("client: link report", {{"class", link_class_name(link_class)},
                                         {"loss_pct", std::format("{:.2f}", report.loss * 100)},
                                         {"rtt_ms", report.rtt_ms},
                                         {"rtt_floor_ms", floor},
                                         {"inflation", std::format("{:.2f}", inflation)},
                                         {"goodput_kbps", report.goodput_kbps},
                                         {"shards_missing", stats.datagrams.missing},
                                         {"burst_max", stats.datagrams.longest_run},
                                         {"burst_mean", burst_mean},
                                         {"burst_reported", burst_reported}});
}

}  // namespace tavrel::link

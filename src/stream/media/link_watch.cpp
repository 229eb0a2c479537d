#include "stream/media/link_watch.hpp"

#include <algorithm>
#include <vector>

namespace tavrel::media {

namespace {

constexpr size_t kRelayedRtts = 32;

}  // namespace

void RelayedRtts::add(uint32_t rtt_ms) {
  if (window_.size() == kRelayedRtts) window_.pop_front();
  window_.push_back(rtt_ms);
}

std::optional<uint32_t> RelayedRtts::typical() const {
  if (window_.empty()) return std::nullopt;
  std::vector<uint32_t> sorted(window_.begin(), window_.end());
  std::ranges::sort(sorted);
  return sorted[sorted.size() / 2];
}

LinkWatch::LinkWatch(MediaHandles handles, LinkWatchSettings settings, Instant now)
    : handles_(std::move(handles)),
      settings_(settings),
      reporter_(handles_.link, settings.fixed, settings.video_datagrams, settings.audio_datagrams, now) {}

std::optional<wire::Echo> LinkWatch::echo_due(Instant now) {
  const auto token = echo_.due(now);
  if (!token) return std::nullopt;
  return wire::Echo{*token};
}

void LinkWatch::on_echo_reply(uint64_t token, Instant now, bool on_relay) {
  const auto rtt_ms = echo_.on_reply(token, now);
  if (!rtt_ms) return;
  handles_.link->store_echo_rtt(*rtt_ms);
  if (on_relay) relayed_.add(*rtt_ms);
}

void LinkWatch::path_changed() {
  echo_.forget();
  if (settings_.has_connection) reporter_.rebase(sample_media_connection(*handles_.connection));
}

bool LinkWatch::on_decoding() {
  ++video_packets_;
  return settings_.fixed.report_every != 0 && video_packets_ % settings_.fixed.report_every == 0;
}

wire::LinkReport LinkWatch::report(Instant now, std::optional<AudioCounts> audio, uint64_t decoder_stalls_total) {
  std::optional<ConnectionSample> sample;
  if (settings_.has_connection) sample = sample_media_connection(*handles_.connection);
  return reporter_.report({.now = now, .sample = sample, .audio = audio, .decoder_stalls_total = decoder_stalls_total});
}

}  // namespace tavrel::media

#include "stream/link/link_watch.hpp"

namespace tavrel::link {

LinkWatch::LinkWatch(MediaHandles handles, LinkWatchSettings settings, Instant now)
    : handles_(std::move(handles)),
      settings_(settings),
      reporter_(handles_.link, settings.fixed, settings.video_datagrams, settings.audio_datagrams, now) {}

std::optional<wire::Echo> LinkWatch::echo_due(Instant now) {
  const auto token = echo_.due(now);
  if (!token) return std::nullopt;
  return wire::Echo{*token};
}

std::optional<uint32_t> LinkWatch::on_echo_reply(uint64_t token, Instant now) {
  const auto rtt_ms = echo_.on_reply(token, now);
  if (rtt_ms) handles_.link->store_echo_rtt(*rtt_ms);
  return rtt_ms;
}

void LinkWatch::path_changed() {
  echo_.forget();
  if (handles_.connection) reporter_.rebase(sample_media_connection(*handles_.connection));
}

bool LinkWatch::on_decoding() {
  ++video_packets_;
  return settings_.fixed.report_every != 0 && video_packets_ % settings_.fixed.report_every == 0;
}

wire::LinkReport LinkWatch::report(Instant now, std::optional<AudioCounts> audio, uint64_t decoder_stalls_total) {
  std::optional<ConnectionSample> sample;
  if (handles_.connection) sample = sample_media_connection(*handles_.connection);
  return reporter_.report({.now = now, .sample = sample, .audio = audio, .decoder_stalls_total = decoder_stalls_total});
}

}  // namespace tavrel::link

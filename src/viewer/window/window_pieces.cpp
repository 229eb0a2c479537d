#include "viewer/window/window_pieces.hpp"

#include "common/base/log.hpp"
#include "playback/audio/audio_output.hpp"
#include "playback/video/decodable_codecs.hpp"
#include "playback/video/hevc_444_support.hpp"
#include "stream/lanes/feature_lane.hpp"
#include "stream/prefs/codec_choice.hpp"
#include "stream/prefs/settings_prefs_store.hpp"
#include "stream/session/audio_setups.hpp"
#include "stream/session/failure_text.hpp"
#include "transport/async/deadline.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::window {
namespace {

constexpr Duration kRttEvery = std::chrono::milliseconds(500);

// What the feature lane calls when the host says whether it reads pens; the windows read it between batches.
std::function<void(bool)> pen_setter(std::shared_ptr<std::atomic<bool>> reads) {
  return [reads = std::move(reads)](bool value) { reads->store(value); };
}

}  // namespace

PieceSettings PieceSettings::of(const env::Settings& settings) {
  return {.decode = video::DecodeSettings::of(settings),
          .codec = prefs::CodecOverride::of(settings.client_codec),
          .drift = audio::parse_drift_settings(settings.client_audio_resample, settings.client_audio_rate_ppm)};
}

// An attempt that ended before it looked at the list (a broker out of reach) leaves the launch's answer behind: a
// later attempt, after its back-off, asks what this computer decodes by then.
void WindowPieces::attempt_starts() {
  if (++attempts_started_ > 1) first_codecs_.reset();
}

void WindowPieces::apply_saved(std::string_view destination) {
  prefs::SettingsPrefsStore store;
  const auto candidates = [this](VideoCodec codec) {
    return prefs::candidates_for(codec, [this] { return decodable_codecs(); });
  };
  link_.slots.prefs->apply_saved(destination, store, *link_.slots.codecs, candidates, now_unix_ms());
}

session::PresenterFacts WindowPieces::presenter() { return link_.presenter->get(); }

bool WindowPieces::colour_request(bool hdr10) {
  return session::colour_request_check(hdr10, link_.slots.prefs->chroma_444_wanted(), [this] {
    return video::hevc_444_decoder_support(settings_.decode).transform([](const video::Hevc444Decoder& decoder) {
      return session::Hevc444Support{decoder.device, decoder.ten_bit};
    });
  });
}

sound::AudioSetup WindowPieces::audio_setup(sound::VolumeHandle volume) {
  return session::session_audio_setup(volume, std::make_shared<audio::AudioOutput>(volume, settings_.drift));
}

std::vector<CodecSupport> WindowPieces::codecs() {
  return prefs::codec_offer(*link_.slots.codecs, settings_.codec, [this] { return decodable_codecs(); });
}

std::vector<CodecSupport> WindowPieces::decodable_codecs() {
  if (!first_codecs_) return video::decodable_codecs(settings_.decode);
  std::optional<video::EarlyCodecCheck> early = std::exchange(first_codecs_, std::nullopt);
  return early->take();
}

std::shared_ptr<sinks::VideoSink> WindowPieces::video_sink() {
  return std::make_shared<video::ViewerVideoSink>(link_.frames, link_.stats, settings_.decode, link_.zero_copy_refusal);
}

std::shared_ptr<link::LinkShared> WindowPieces::link_record() {
  auto link = std::make_shared<link::LinkShared>();
  link_.link_record->link.set(link);
  return link;
}

session::ConnectionObserver WindowPieces::observer(std::shared_ptr<link::LinkShared>) {
  return [this](std::shared_ptr<link::ConnectionSlot> connection) {
    // Pens go as a mouse, and no lane runs, until this connection's host says what it reads.
    lanes::reset_features(link_.features, pen_setter(link_.host_reads_pens));
    if (link_.files) link_.files->use_runtime(executor_);
    if (auto current = connection->get()) {
      auto router = std::make_shared<lanes::FeatureRouter>(link_.features, *current, pen_setter(link_.host_reads_pens));
      feature_lane_.emplace(executor_, lanes::feature_lane(std::move(*current), std::move(router)));
    }
    rtt_sampler_.emplace(executor_, rtt_sampler(std::move(connection), link_.link_record));
  };
}

void WindowPieces::attempt_over() {
  rtt_sampler_.reset();
  feature_lane_.reset();
  lanes::reset_features(link_.features, pen_setter(link_.host_reads_pens));
}

Task<void> rtt_sampler(std::shared_ptr<link::ConnectionSlot> connection, std::shared_ptr<LinkRecord> record) {
  for (;;) {
    const link::ConnectionSample sample = link::sample_media_connection(*connection);
    if (sample.rtt > Duration::zero()) record->rtt_us.store(static_cast<uint64_t>(whole_us(sample.rtt)));
    co_await sleep_for(kRttEvery);
  }
}

}  // namespace tavrel::window

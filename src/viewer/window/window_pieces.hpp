#pragma once

#include <memory>
#include <optional>

#include "common/env/settings.hpp"
#include "playback/audio/drift_settings.hpp"
#include "playback/video/decode_settings.hpp"
#include "playback/video/early_codec_check.hpp"
#include "stream/prefs/codec_choice.hpp"
#include "stream/session/session_task.hpp"
#include "transport/async/side_task.hpp"
#include "viewer/window/session_link.hpp"

// The session window's pieces of each attempt: its decoders and frame sink, its statistics, its wishes. On the
// session thread's runtime.
namespace tavrel::window {

// What the settings say about each session's pieces, as the program's start-up read them.
struct PieceSettings {
  video::DecodeSettings decode;
  prefs::CodecOverride codec;  // TAVREL_CLIENT_CODEC
  audio::DriftSettings drift;  // TAVREL_CLIENT_AUDIO_RESAMPLE and TAVREL_CLIENT_AUDIO_RATE_PPM

  static PieceSettings of(const env::Settings& settings);
};

class WindowPieces final : public session::AttemptPieces {
 public:
  // The settings are the process's, which outlive the session thread.
  WindowPieces(Executor executor, SessionLink link, const PieceSettings& settings,
               std::optional<video::EarlyCodecCheck> first_codecs = std::nullopt)
      : executor_(std::move(executor)),
        link_(std::move(link)),
        settings_(settings),
        first_codecs_(std::move(first_codecs)) {}

  void attempt_starts() override;
  void apply_saved(std::string_view destination) override;
  session::PresenterFacts presenter() override;
  bool colour_request(bool hdr10) override;
  sound::AudioSetup audio_setup(sound::VolumeHandle volume) override;
  std::shared_ptr<sinks::CursorSink> cursor_sink() override { return link_.cursor->new_sink(); }
  std::vector<CodecSupport> codecs() override;
  std::shared_ptr<sinks::VideoSink> video_sink() override;
  std::shared_ptr<link::LinkShared> link_record() override;
  session::ConnectionObserver observer(std::shared_ptr<link::LinkShared> link) override;
  void attempt_over() override;

 private:
  Executor executor_;
  SessionLink link_;
  const PieceSettings& settings_;
  std::optional<SideTask> rtt_sampler_;                 // the current connection's; it ends with the attempt
  std::optional<SideTask> feature_lane_;                // asks the current connection's host what it reads
  std::optional<video::EarlyCodecCheck> first_codecs_;  // the first attempt's, at its first look at the list
  uint32_t attempts_started_ = 0;

  // What this computer decodes: the early check's answer once in the first attempt, else a check afresh.
  std::vector<CodecSupport> decodable_codecs();
};

// Reads the connection's round-trip time into the record every 500 ms, for as long as the attempt lasts.
Task<void> rtt_sampler(std::shared_ptr<link::ConnectionSlot> connection, std::shared_ptr<LinkRecord> record);

}  // namespace tavrel::window

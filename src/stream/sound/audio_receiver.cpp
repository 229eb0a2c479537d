#include "stream/sound/audio_receiver.hpp"

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"

namespace tavrel::sound {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};
constexpr uint64_t kFrameMs = 20;

}  // namespace

AudioReceiver::AudioReceiver(size_t depth, AudioLossMode mode, std::shared_ptr<AudioDecoder> decoder,
                             std::shared_ptr<AudioSink> sink)
    : jitter_(depth), gap_(mode), decoder_(std::move(decoder)), sink_(std::move(sink)) {
  kLog.info("audio: what a lost packet plays as", {{"lost_audio", loss_mode_name(mode)}});
}

void AudioReceiver::on_packet(wire::AudioPacket packet) {
  owner_.check();
  jitter_.push(std::move(packet));
  for (;;) {
    PopOutcome outcome = jitter_.pop();
    if (std::holds_alternative<NotReady>(outcome)) return;
    if (auto* next = std::get_if<NextPacket>(&outcome)) {
      if (next->packet.channels == 1) ++counted_.mono_packets;
      on_next(next->packet);
    } else {
      on_lost(std::get<LostPacket>(std::move(outcome)));
    }
  }
}

void AudioReceiver::on_next(const wire::AudioPacket& packet) {
  auto frame = decoder_->decode(packet);
  if (!frame) {
    ++counted_.decode_failures;
    return;
  }
  ++counted_.decoded;
  play(gap_.good_frame(std::move(*frame)));
}

void AudioReceiver::on_lost(LostPacket lost) {
  auto guess = decoder_->conceal(lost.follower, lost.format.sample_rate, lost.format.channels);
  if (auto frame = gap_.lost_frame(std::move(guess), lost.format.sample_rate)) play(std::move(*frame));
}

void AudioReceiver::play(PcmFrame frame) {
  if (!sink_) return;
  if (auto played = sink_->play(std::move(frame)); !played) {
    kLog.debug("audio playback: " + played.error().chain());
  }
}

AudioSummary AudioReceiver::finish() {
  owner_.check();
  for (const wire::AudioPacket& packet : jitter_.drain()) {
    auto frame = decoder_->decode(packet);
    if (!frame) continue;
    ++counted_.decoded;
    if (sink_) std::ignore = sink_->play(gap_.good_frame(std::move(*frame)));
  }
  const JitterCounters& counters = jitter_.counters();
  AudioSummary summary = counted_;
  summary.lost = counters.lost;
  summary.late = counters.late;
  summary.resyncs = counters.resyncs;
  summary.duplicates = counters.duplicates;
  return summary;
}

AudioSender::AudioSender(const AudioSetup& setup)
    : ladder_(setup.ladder, AudioLadder::Tuning{}, setup.ladder.empty() ? 0 : setup.ladder.size() - 1),
      source_(setup.test_source),
      encoder_(setup.packet_maker),
      interval_(setup.sending_interval) {
  if (encoder_ && !ladder_.rungs().empty()) encoder_->set_bitrate_kbps(rung_kbps());
}

std::optional<wire::AudioPacket> AudioSender::on_video_packet(uint32_t available_kbps) {
  owner_.check();
  ++video_packets_;
  if (interval_ == 0 || !source_ || !encoder_ || ladder_.rungs().empty()) return std::nullopt;
  if (video_packets_ % interval_ != 0) return std::nullopt;
  clock_ms_ += kFrameMs;
  const AudioStep step = ladder_.step(available_kbps, SessionMs(clock_ms_));
  encoder_->set_bitrate_kbps(step.rung.kbps);
  return encoder_->encode(source_->next_frame(clock_ms_));
}

}  // namespace tavrel::sound

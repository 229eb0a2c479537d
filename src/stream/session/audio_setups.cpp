#include "stream/session/audio_setups.hpp"

#include "stream/media/opus_audio_decoder.hpp"
#include "stream/media/synthetic_audio.hpp"

namespace tavrel::session {

namespace {

// Neither set-up sends sound to the host: the tone and its packets are there for a session that does.
media::AudioSetup with_test_tone(media::AudioSetup setup) {
  setup.ladder = media::default_audio_ladder();
  setup.test_source = std::make_shared<media::SyntheticAudioSource>();
  setup.packet_maker = std::make_shared<media::TestPacketMaker>(128'000);
  setup.sending_interval = 0;
  return setup;
}

}  // namespace

media::AudioSetup session_audio_setup(media::VolumeHandle volume, std::shared_ptr<media::AudioSink> sink) {
  return with_test_tone(
      {.decoder = std::make_shared<media::OpusAudioDecoder>(), .sink = std::move(sink), .volume = std::move(volume)});
}

Result<> CountingAudioSink::play(media::PcmFrame frame) {
  ++frames_;
  last_samples_ = frame.samples.size();
  return {};
}

media::AudioSetup capture_audio_setup() {
  return with_test_tone(
      {.decoder = std::make_shared<media::SyntheticAudioDecoder>(), .sink = std::make_shared<CountingAudioSink>()});
}

}  // namespace tavrel::session

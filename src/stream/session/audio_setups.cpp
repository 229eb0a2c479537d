#include "stream/session/audio_setups.hpp"

#include "stream/sound/opus_audio_decoder.hpp"
#include "stream/sound/synthetic_audio.hpp"

namespace tavrel::session {

namespace {

// Neither set-up sends sound to the host: the tone and its packets are there for a session that does.
sound::AudioSetup with_test_tone(sound::AudioSetup setup) {
  setup.ladder = sound::default_audio_ladder();
  setup.test_source = std::make_shared<sound::SyntheticAudioSource>();
  setup.packet_maker = std::make_shared<sound::TestPacketMaker>(128'000);
  setup.sending_interval = 0;
  return setup;
}

}  // namespace

sound::AudioSetup session_audio_setup(sound::VolumeHandle volume, std::shared_ptr<sound::AudioSink> sink) {
  return with_test_tone(
      {.decoder = std::make_shared<sound::OpusAudioDecoder>(), .sink = std::move(sink), .volume = std::move(volume)});
}

Result<> CountingAudioSink::play(sound::PcmFrame frame) {
  ++frames_;
  last_samples_ = frame.samples.size();
  return {};
}

sound::AudioSetup capture_audio_setup() {
  return with_test_tone(
      {.decoder = std::make_shared<sound::SyntheticAudioDecoder>(), .sink = std::make_shared<CountingAudioSink>()});
}

}  // namespace tavrel::session

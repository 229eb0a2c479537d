#include <gmock/gmock.h>

#include "stream/sound/audio_loss_mode.hpp"
#include "stream/sound/opus_audio_decoder.hpp"
#include "stream/sound/synthetic_audio.hpp"
#include "unit/stream/sound/opus_tone.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::sound {
namespace {

TEST(OpusAudioDecoder, FollowsTheHostsFormatAndKeepsTimeThroughConcealment) {
  OpusAudioDecoder decoder;
  EXPECT_FALSE(decoder.conceal(std::nullopt, 48000, 2));  // nothing decoded yet
  wire::AudioPacket empty{.seq = 0, .sample_rate = 48000, .channels = 2};
  EXPECT_EQ(decoder.decode(empty).error(), DecodeRefusal::Empty);
  EXPECT_FALSE(decoder.conceal(std::nullopt, 48000, 2));  // an empty packet made no decoder

  ::tavrel::test::OpusTone stereo(48000, 2);
  auto first = stereo.next(0);
  first.pts_ms = 1000;
  const auto frame = decoder.decode(first);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->samples.size(), 960u * 2);
  EXPECT_EQ(frame->pts_ms, 1000u);
  EXPECT_EQ(frame->channels, 2);

  // A mono packet at 24 kHz remakes the decoder; a packet that says 0 channels is decoded as mono.
  ::tavrel::test::OpusTone mono(24000, 1);
  auto zero_channels = mono.next(1);
  zero_channels.channels = 0;
  zero_channels.pts_ms = 990;
  const auto remade = decoder.decode(zero_channels);
  ASSERT_TRUE(remade);
  EXPECT_EQ(remade->samples.size(), 480u);
  EXPECT_EQ(remade->sample_rate, 24000u);

  const auto guessed = decoder.conceal(mono.next(2), 24000, 1);
  ASSERT_TRUE(guessed);
  EXPECT_EQ(guessed->pts_ms, 1010u);
  EXPECT_EQ(guessed->samples.size(), 480u);
  EXPECT_EQ(decoder.conceal(std::nullopt, 24000, 1)->pts_ms, 1030u);
}

TEST(OpusAudioDecoder, RefusesWhatItCannotRead) {
  ::tavrel::test::CapturedLog log;
  OpusAudioDecoder decoder;
  ::tavrel::test::OpusTone tone(48000, 2);

  auto pcm = tone.next(0);
  pcm.codec = wire::AudioCodec::Pcm;  // raw samples are not Opus
  EXPECT_EQ(decoder.decode(pcm).error(), DecodeRefusal::Failed);

  auto odd_rate = tone.next(1);
  odd_rate.sample_rate = 4'000'000'000u;
  EXPECT_EQ(decoder.decode(odd_rate).error(), DecodeRefusal::Failed);
  EXPECT_EQ(log.count("opus decoder init failed (4000000000)"), 1u);
  auto many_channels = tone.next(2);
  many_channels.channels = 255;
  EXPECT_EQ(decoder.decode(many_channels).error(), DecodeRefusal::Failed);

  EXPECT_EQ(decoder.decode(tone.packet(3, 1920)).error(), DecodeRefusal::Failed);  // 40 ms does not fit in 20
  EXPECT_EQ(log.count("opus decode failed"), 1u);
  EXPECT_TRUE(decoder.decode(tone.next(4)));
}

TEST(SyntheticAudio, PacketsCarryTheTonesChecksum) {
  SyntheticAudioSource source;
  const PcmFrame frame = source.next_frame(0);
  ASSERT_EQ(frame.samples.size(), 1920u);
  EXPECT_EQ(frame.samples[0], -2048);
  EXPECT_EQ(frame.samples[2], -2041);  // the next frame, 7 higher, both channels alike
  EXPECT_EQ(source.next_frame(585).samples[0], (585 * 7) % 4096 - 2048);

  TestPacketMaker maker;
  const wire::AudioPacket packet = maker.encode(frame);
  EXPECT_EQ(packet.data.size(), 320u);
  EXPECT_EQ(packet.data.view().back(), static_cast<uint8_t>(frame.checksum()));
  maker.set_bitrate_kbps(4);
  EXPECT_EQ(maker.encode(frame).data.size(), 12u);
  maker.set_bitrate_kbps(0);
  EXPECT_EQ(maker.bitrate(), 1000u);

  SyntheticAudioDecoder decoder;
  const auto decoded = decoder.decode(packet);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pts_ms, 0u);
  EXPECT_TRUE(decoded->samples.empty());

  Bytes altered(packet.data.view().begin(), packet.data.view().end());
  altered[9] ^= 1;
  wire::AudioPacket bad = packet;
  bad.data = SharedBytes(altered);
  EXPECT_EQ(decoder.decode(bad).error(), DecodeRefusal::Failed);
  bad.data = SharedBytes(Bytes(11));
  EXPECT_EQ(decoder.decode(bad).error(), DecodeRefusal::Empty);
}

TEST(AudioLossMode, GuessOnlyForTheTwoWords) {
  const std::pair<std::optional<std::string_view>, AudioLossMode> rows[] = {
      {" guess\t", AudioLossMode::Guess}, {"CONCEAL", AudioLossMode::Guess}, {"silence", AudioLossMode::Silence},
      {"0", AudioLossMode::Silence},      {"", AudioLossMode::Silence},      {std::nullopt, AudioLossMode::Silence},
  };
  for (const auto& [value, mode] : rows) EXPECT_EQ(parse_audio_loss_mode(value), mode) << value.value_or("unset");
}

}  // namespace
}  // namespace tavrel::sound

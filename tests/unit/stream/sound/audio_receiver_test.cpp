#include <gmock/gmock.h>

#include <cstdlib>

#include "stream/sound/audio_receiver.hpp"
#include "stream/sound/opus_audio_decoder.hpp"
#include "stream/sound/synthetic_audio.hpp"
#include "unit/stream/sound/opus_tone.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::sound {
namespace {

// Keeps what it is given, one interleaved stream.
class RecordingSink final : public AudioSink {
 public:
  Result<> play(PcmFrame frame) override {
    ++frames;
    samples.insert(samples.end(), frame.samples.begin(), frame.samples.end());
    if (refuse) return fail("the device is gone");
    return {};
  }

  std::vector<int16_t> samples;
  size_t frames = 0;
  bool refuse = false;
};

// The largest step between neighbouring samples of one channel: a click is a step far above the tone's own.
int largest_step(const std::vector<int16_t>& stereo) {
  int largest = 0;
  for (size_t i = 2; i < stereo.size(); ++i) largest = std::max(largest, std::abs(stereo[i] - stereo[i - 2]));
  return largest;
}

TEST(AudioReceiver, FivePercentLossMakesNoClickInEitherMode) {
  for (const AudioLossMode mode : {AudioLossMode::Silence, AudioLossMode::Guess}) {
    auto sink = std::make_shared<RecordingSink>();
    AudioReceiver receiver(1, mode, std::make_shared<OpusAudioDecoder>(), sink);
    ::tavrel::test::OpusTone tone(48000, 2, 440.0, 0.5);
    uint32_t random = 12345;
    size_t dropped = 0;
    constexpr uint64_t kPackets = 3000;  // a minute
    for (uint64_t seq = 0; seq < kPackets; ++seq) {
      wire::AudioPacket packet = tone.next(seq);
      random = random * 1103515245u + 12345u;
      if (seq > 10 && (random >> 16) % 100 < 5) {
        ++dropped;
        continue;
      }
      receiver.on_packet(std::move(packet));
    }
    ASSERT_GT(dropped, 100u);
    // Every lost packet is filled, so the sound keeps its length, and nothing steps much further than a 440 Hz
    // tone at half scale does by itself (about 950 a sample); a click would step by thousands.
    const JitterCounters& counters = receiver.jitter().counters();
    EXPECT_EQ(sink->frames, counters.stored + counters.lost) << loss_mode_name(mode);
    EXPECT_NEAR(static_cast<double>(counters.lost), static_cast<double>(dropped), 3) << loss_mode_name(mode);
    EXPECT_LT(largest_step(sink->samples), 2000) << loss_mode_name(mode);
  }
}

TEST(AudioReceiver, CountsWhatDoesNotDecodeAndPlaysWhatIsHeldAtTheEnd) {
  ::tavrel::test::CapturedLog log;
  auto sink = std::make_shared<RecordingSink>();
  sink->refuse = true;
  AudioReceiver receiver(3, AudioLossMode::Silence, std::make_shared<OpusAudioDecoder>(), sink);
  EXPECT_EQ(log.count("audio: what a lost packet plays as"), 1u);
  ::tavrel::test::OpusTone tone(48000, 1);
  for (uint64_t seq = 0; seq < 5; ++seq) {
    wire::AudioPacket packet = tone.next(seq);
    if (seq == 1) packet.codec = wire::AudioCodec::Pcm;
    receiver.on_packet(std::move(packet));
  }
  EXPECT_EQ(receiver.counted().decode_failures, 1u);
  EXPECT_EQ(receiver.counted().mono_packets, 3u);
  EXPECT_EQ(log.count("audio playback: the device is gone"), 2u);

  const AudioSummary summary = receiver.finish();
  EXPECT_EQ(summary.decoded, 4u);  // two played as they came, two at the end
  EXPECT_EQ(sink->frames, 4u);
  EXPECT_EQ(summary.lost, 0u);
  EXPECT_EQ(receiver.jitter().held(), 0u);
}

TEST(AudioSender, SendsTheToneAtTheLaddersRateEveryNthVideoPacket) {
  AudioSetup setup{.test_source = std::make_shared<SyntheticAudioSource>(),
                   .packet_maker = std::make_shared<TestPacketMaker>(),
                   .sending_interval = 2};
  AudioSender sender(setup);
  EXPECT_EQ(sender.rung_kbps(), 32u);  // the top rung at once
  EXPECT_FALSE(sender.on_video_packet(50'000));
  const auto packet = sender.on_video_packet(50'000);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->pts_ms, 20u);
  EXPECT_EQ(packet->data.size(), 80u);  // 32 kbit/s
  EXPECT_EQ(SyntheticAudioDecoder().decode(*packet)->pts_ms, 20u);

  sender.on_video_packet(20);
  EXPECT_EQ(sender.on_video_packet(20)->data.size(), 40u);  // 18 usable: 16 kbit/s
  EXPECT_EQ(sender.rung_kbps(), 16u);

  AudioSender silent(AudioSetup{.test_source = setup.test_source, .packet_maker = setup.packet_maker});
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(silent.on_video_packet(50'000));
}

}  // namespace
}  // namespace tavrel::sound

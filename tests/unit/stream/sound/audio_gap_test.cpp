#include <gmock/gmock.h>

#include "stream/sound/audio_gap.hpp"

namespace tavrel::sound {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

PcmFrame steady(int16_t value, uint32_t rate = 48000, size_t frames = 960) {
  return {.samples = std::vector<int16_t>(frames * 2, value), .pts_ms = 7, .sample_rate = rate, .channels = 2};
}

TEST(ToStereo, DoublesMonoAndKeepsTheFirstTwoOfMore) {
  EXPECT_THAT(to_stereo({.samples = {1, 2, 3}, .sample_rate = 8000, .channels = 1}).samples,
              ElementsAre(1, 1, 2, 2, 3, 3));
  EXPECT_THAT(to_stereo({.samples = {1, 2}, .channels = 0}).samples, ElementsAre(1, 1, 2, 2));
  std::vector<int16_t> six(13);
  for (int16_t i = 0; i < 13; ++i) six[i] = i;
  const PcmFrame kept = to_stereo({.samples = six, .pts_ms = 3, .sample_rate = 48000, .channels = 6});
  EXPECT_THAT(kept.samples, ElementsAre(0, 1, 6, 7));
  EXPECT_EQ(kept.channels, 2);
  EXPECT_EQ(kept.pts_ms, 3u);
}

TEST(AudioGapState, SilenceModeFadesOutIntoTheGapAndBackIn) {
  AudioGapState gap(AudioLossMode::Silence);
  EXPECT_FALSE(gap.lost_frame(steady(1000), 48000));  // nothing has played yet
  EXPECT_EQ(gap.lost_frames(), 0u);
  gap.good_frame(steady(1000));

  const auto faded = gap.lost_frame(steady(1000), 48000);
  ASSERT_TRUE(faded);
  EXPECT_EQ(faded->samples[0], 1000);
  EXPECT_EQ(faded->samples[2 * 120], 500);  // half way through the 240-frame fade
  EXPECT_EQ(faded->samples[2 * 239 + 1], 4);
  EXPECT_THAT(std::vector<int16_t>(faded->samples.begin() + 2 * 240, faded->samples.end()), Each(0));

  const auto silent = gap.lost_frame(steady(1000), 48000);  // the second loss in a row ignores the guess
  ASSERT_TRUE(silent);
  EXPECT_EQ(silent->samples.size(), 1920u);
  EXPECT_THAT(silent->samples, Each(0));
  EXPECT_EQ(gap.lost_frames(), 2u);

  const PcmFrame back = gap.good_frame(steady(1000));
  EXPECT_EQ(back.samples[0], 0);
  EXPECT_EQ(back.samples[2 * 60], 250);
  EXPECT_EQ(back.samples[2 * 240], 1000);
  EXPECT_EQ(gap.good_frame(steady(1000)).samples[0], 1000);  // only the first frame after a gap fades in
}

TEST(AudioGapState, BelowTwoHundredHertzAFadeIsOneFrameLong) {
  AudioGapState gap(AudioLossMode::Silence);
  gap.good_frame(steady(1000, 100, 4));
  EXPECT_THAT(gap.lost_frame(steady(1000, 100, 3), 100)->samples, ElementsAre(1000, 1000, 0, 0, 0, 0));
  EXPECT_THAT(gap.good_frame(steady(1000, 100, 3)).samples, ElementsAre(0, 0, 1000, 1000, 1000, 1000));
}

TEST(AudioGapState, SilenceIsOnlyMadeAtARateThatPlays) {
  AudioGapState gap(AudioLossMode::Silence);
  gap.good_frame(steady(1000));
  // A host that claims four billion samples a second gets no 320-megabyte silence.
  EXPECT_FALSE(gap.lost_frame(std::nullopt, 4'000'000'000u));
  EXPECT_FALSE(gap.lost_frame(std::nullopt, 44100));
  EXPECT_EQ(gap.lost_frame(std::nullopt, 16000)->samples.size(), 640u);
  EXPECT_EQ(gap.lost_frames(), 3u);
}

TEST(AudioGapState, GuessModePlaysTheGuessAsItIs) {
  AudioGapState gap(AudioLossMode::Guess);
  const auto guess = gap.lost_frame(PcmFrame{.samples = {5, 6}, .sample_rate = 48000, .channels = 1}, 48000);
  ASSERT_TRUE(guess);
  EXPECT_THAT(guess->samples, ElementsAre(5, 5, 6, 6));
  EXPECT_FALSE(gap.lost_frame(std::nullopt, 48000));
  EXPECT_EQ(gap.good_frame(steady(1000)).samples[0], 1000);  // no fade in either
  EXPECT_EQ(gap.lost_frames(), 0u);
}

}  // namespace
}  // namespace tavrel::sound

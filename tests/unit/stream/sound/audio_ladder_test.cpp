#include <gmock/gmock.h>

#include "stream/sound/audio_ladder.hpp"

namespace tavrel::sound {
namespace {

TEST(AudioLadder, StepsDownAtOnceToWhatTheRateCovers) {
  struct Row {
    uint32_t available_kbps;
    size_t index;
    bool below;
  };
  for (const Row row : {Row{30, 2, false}, Row{13, 0, true}, Row{0, 0, true}, Row{4294967295u, 3, false}}) {
    AudioLadder ladder(default_audio_ladder(), {}, 3);
    const AudioStep step = ladder.step(row.available_kbps, SessionMs(10));
    EXPECT_EQ(step.index, row.index) << row.available_kbps;
    EXPECT_EQ(step.rung.kbps, default_audio_ladder()[row.index].kbps) << row.available_kbps;
    EXPECT_EQ(step.below, row.below) << row.available_kbps;
    EXPECT_EQ(step.changed, row.index != 3) << row.available_kbps;
  }
}

TEST(AudioLadder, ClimbsOneRungAfterTheHoldAndTwoReadingsAbove) {
  AudioLadder ladder(default_audio_ladder(), {}, 0);
  for (uint64_t now = 20; now < 2000; now += 20) ASSERT_EQ(ladder.step(40, SessionMs(now)).index, 0u) << now;
  const AudioStep up = ladder.step(40, SessionMs(2000));
  EXPECT_TRUE(up.changed);
  EXPECT_EQ(up.index, 1u);  // one rung, though 40 covers the top one
  // The hold and the count start again from the change.
  EXPECT_EQ(ladder.step(40, SessionMs(3990)).index, 1u);
  EXPECT_EQ(ladder.step(40, SessionMs(4000)).index, 2u);
}

TEST(AudioLadder, ReadingsAtTheCurrentRungKeepTheCountAbove) {
  AudioLadder ladder(default_audio_ladder(), {}, 0);
  EXPECT_EQ(ladder.step(40, SessionMs(2500)).index, 0u);  // one reading above
  EXPECT_EQ(ladder.step(13, SessionMs(2520)).index, 0u);  // 11 usable: the current rung, count kept
  EXPECT_EQ(ladder.step(40, SessionMs(2540)).index, 1u);  // the second reading above
}

TEST(AudioLadder, ClampsTheStartAndTheLookUp) {
  const auto rungs = default_audio_ladder();
  EXPECT_EQ(AudioLadder(rungs, {}, 99).current(), 3u);
  EXPECT_EQ(rung_at(rungs, 1000).kbps, 32u);
  EXPECT_EQ(AudioLadder({}, {}, 7).current(), 7u);
}

}  // namespace
}  // namespace tavrel::sound

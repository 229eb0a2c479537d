#include "stream/media/frame_rate_ceiling.hpp"
#include "stream/media/keyframe_asker.hpp"
#include "stream/media/screen_times.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::media {
namespace {

const Instant t0 = Instant{} + 1h;

TEST(KeyframeAsker, AsksAtMostOnceAWholeSecondUntilAKeyframeComes) {
  KeyframeAsker asker;
  const KeyframeAsk failed{KeyframeReason::DecodeFailed, 0, VideoCodec::H264};
  EXPECT_TRUE(asker.ask(failed, t0));
  EXPECT_FALSE(asker.ask(failed, t0 + 400ms));
  EXPECT_TRUE(asker.ask(failed, t0 + 1200ms));
  EXPECT_EQ(asker.asked_total(), 2u);
  // A keyframe resets the gate: the next reason passes at once.
  asker.on_keyframe();
  EXPECT_TRUE(asker.ask(failed, t0 + 1300ms));
  // An intra-only stream never asks.
  KeyframeAsker mjpeg;
  EXPECT_FALSE(mjpeg.ask({KeyframeReason::DecodeFailed, 0, VideoCodec::Mjpeg, true}, t0));
}

TEST(KeyframeAsker, TheWatchdogRepeatsAnUnansweredRequestAndAsksForAWaitingScreen) {
  KeyframeAsker idle;
  EXPECT_FALSE(idle.on_tick(t0, false));  // nothing asked, nothing waiting
  EXPECT_TRUE(idle.on_tick(t0, true));    // a screen waits for its first keyframe

  test::CapturedLog log;
  KeyframeAsker asker;
  ASSERT_TRUE(asker.ask({KeyframeReason::ArrivedLate, 3, VideoCodec::Av1}, t0));
  EXPECT_FALSE(asker.on_tick(t0 + 750ms, false));
  EXPECT_TRUE(asker.on_tick(t0 + 1000ms, false));
  EXPECT_FALSE(asker.on_tick(t0 + 1250ms, false));
  EXPECT_TRUE(asker.on_tick(t0 + 2000ms, false));
  EXPECT_EQ(log.count("reason=arrived_late monitor=3 codec=Av1 asked_total=1"), 1u) << log.text();
  EXPECT_EQ(log.count("reason=unanswered monitor=- codec=- asked_total=3"), 1u) << log.text();
}

wire::EncodedPacket packet(uint64_t pts, bool keyframe = false, uint16_t monitor = 0) {
  return {.pts_ms = pts, .keyframe = keyframe, .monitor_id = monitor};
}

TEST(ScreenTimes, APacketNoNewerThanItsScreenIsLate) {
  ScreenTimes screens;
  EXPECT_EQ(screens.admit(packet(10)), Lateness::Fresh);
  EXPECT_EQ(screens.admit(packet(10)), Lateness::Late);
  EXPECT_EQ(screens.admit(packet(5, false, 1)), Lateness::Fresh);  // each monitor has its own times
  EXPECT_EQ(screens.admit(packet(20, true)), Lateness::Fresh);
  EXPECT_EQ(screens.admit(packet(15)), Lateness::Superseded);  // the keyframe at 20 repaired it
  EXPECT_EQ(screens.admit(packet(20)), Lateness::Late);
}

TEST(FrameRateCeiling, LowersOnDropsAndLiftsOneRungAfterCalmWindows) {
  FrameRateCeiling ceiling;
  EXPECT_EQ(ceiling.judge({.arrived = 60, .decoded = 40, .found_full = 10, .backlog_drops = 5}),
            CeilingChange::Lowered);
  EXPECT_EQ(ceiling.ceiling(), 30u);  // 0.9 x 40 = 36
  for (int i = 0; i < 14; ++i) EXPECT_EQ(ceiling.judge({.arrived = 30, .decoded = 30}), std::nullopt);
  EXPECT_EQ(ceiling.judge({.arrived = 30, .decoded = 30}), CeilingChange::Lifted);
  EXPECT_EQ(ceiling.ceiling(), 45u);
  EXPECT_EQ(ceiling.judge({.arrived = 60, .decoded = 40, .found_full = 1, .backlog_drops = 1}), CeilingChange::Lowered);
  EXPECT_EQ(ceiling.ceiling(), 30u);
  EXPECT_EQ(ceiling.hold(), 30u);  // lowered again after a lift: twice as long before the next
}

TEST(FrameRateCeiling, SixtyLiftsToNoCeilingAndWaitingAloneNeedsTwoWindowsBehind) {
  FrameRateCeiling ceiling;
  ASSERT_EQ(ceiling.judge({.decoded = 70, .backlog_drops = 1}), CeilingChange::Lowered);
  EXPECT_EQ(ceiling.ceiling(), 60u);
  for (int i = 0; i < 15; ++i) (void)ceiling.judge({.arrived = 60, .decoded = 60});
  EXPECT_EQ(ceiling.ceiling(), std::nullopt);
  EXPECT_EQ(lower_limit(std::nullopt, ceiling.ceiling()), std::nullopt);
  EXPECT_EQ(lower_limit(30, 24), 24u);

  FrameRateCeiling waiting;
  EXPECT_EQ(waiting.judge({.arrived = 30, .decoded = 30, .found_full = 4}), std::nullopt);  // kept up
  EXPECT_EQ(waiting.judge({.arrived = 30, .decoded = 20, .found_full = 4}), std::nullopt);
  EXPECT_EQ(waiting.judge({.arrived = 30, .decoded = 20, .found_full = 4}), CeilingChange::Lowered);
  EXPECT_EQ(waiting.ceiling(), 15u);  // 0.9 x 20 = 18
}

TEST(FrameRateCeiling, TheRungComesFromWholeFramesPerSecond) {
  const struct {
    uint64_t decoded;
    uint32_t rung;
  } cases[] = {{67, 60}, {66, 45}, {50, 45}, {49, 30}, {34, 30}, {33, 24},
               {27, 24}, {26, 20}, {23, 20}, {22, 15}, {17, 15}, {16, 10}};
  for (const auto& row : cases) {
    FrameRateCeiling ceiling;
    ASSERT_EQ(ceiling.judge({.decoded = row.decoded, .backlog_drops = 1}), CeilingChange::Lowered);
    EXPECT_EQ(ceiling.ceiling(), row.rung) << "0.9 x " << row.decoded;
  }
}

}  // namespace
}  // namespace tavrel::media

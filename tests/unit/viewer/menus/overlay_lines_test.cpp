#include <gmock/gmock.h>

#include <thread>

#include "viewer/menus/overlay_lines.hpp"
#include "viewer/menus/stats_overlay.hpp"

namespace tavrel::menus {
namespace {

using namespace std::chrono_literals;

TEST(StageRings, PercentilesCountFromTheSamplesKept) {
  Ring ring;
  EXPECT_EQ(ring.percentile(0.5), 0u);
  for (uint32_t sample : {5u, 1u, 9u}) ring.push(sample);
  EXPECT_EQ(ring.percentile(0.5), 5u);
  EXPECT_EQ(ring.percentile(0.95), 9u);
  // Full and wrapped: the 300th smallest of the last 600 is the median.
  for (uint32_t sample = 1; sample <= 700; ++sample) ring.push(sample);
  EXPECT_EQ(ring.percentile(0.5), 400u);
  EXPECT_EQ(ring.percentile(0.95), 670u);
}

TEST(StageRings, TheTotalHoldsAtTheLargestValue) {
  StageRings rings;
  rings.record({.capture_us = 4'000'000'000u, .encode_us = 400'000'000u, .send_queue_us = 0}, 0, 2000, 500, 10'000);
  const StageReport report = rings.report();
  EXPECT_EQ(report.median(Stage::Network), 5000u);
  EXPECT_EQ(report.median(Stage::Total), UINT32_MAX);
  EXPECT_EQ(report.total_p95_us, UINT32_MAX);
}

TEST(StatsLines, ShowWhatIsKnownAndNothingElse) {
  StatsSample sample{.presented_fps = 59.6, .decoded_fps = 60.2, .mbit_per_s = 12.34, .rtt_ms = 3.4};
  sample.stages.median_us = {1500, 4200, 100, 1700, 0, 2300, 800, 10600};
  sample.stages.total_p95_us = 14250;
  EXPECT_THAT(stats_lines(sample),
              testing::ElementsAre("FPS 60  DEC 60", "NET 12.3 MBIT  RTT 3 MS",
                                   "CAP 1.5  ENC 4.2  ~NET 1.7  DEC 2.3  PRE 0.8  ~TOTAL 10.6 (p95 14.2) MS"));

  sample.stream = StreamShape{.codec = VideoCodec::Hevc, .width = 1920, .height = 1080};
  link::LinkStats link{.rtt_floor_ms = 20, .loss = 0.015f, .rtt_ms = 30, .link_class = 1};
  link.datagrams = {.missing = 10, .runs = 4, .lost_in_runs = 10, .longest_run = 5};
  link.audio = link::AudioLinkStats{.lost = 3, .resyncs = 1, .late = 0, .held_ms = 40, .audio_loss_pct = 2};
  sample.link = link;
  const auto lines = stats_lines(sample);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2], "CODEC HEVC  1920x1080");
  EXPECT_EQ(lines[3], "LINK OK  LOSS 1.5%  FLOOR 20 MS  x1.50  BURST 5/2.5");
  EXPECT_EQ(lines[4], "AUDIO 40ms HELD  2% LOST  3 CONCEALED  1 BREAKS");
}

TEST(StatsLines, ALinkNotYetJudgedOrWithoutAFloorSaysSo) {
  EXPECT_FALSE(link_line(link::LinkStats{}));
  EXPECT_EQ(link_line(link::LinkStats{.rtt_ms = 30, .link_class = 0}), "LINK ?  LOSS 0.0%  FLOOR -- MS  x1.00");
  EXPECT_FALSE(audio_line(link::LinkStats{.audio = link::AudioLinkStats{.held_ms = 40}}));
}

TEST(StatsSampler, ClosesAPeriodOnlyAfterASecond) {
  const Instant start{};
  StatsSampler sampler(start);
  for (int frame = 0; frame < 30; ++frame) sampler.on_presented();
  EXPECT_FALSE(sampler.sample(start + 999ms, {.frames_decoded = 10}));
  const auto sample = sampler.sample(start + 2s, {.frames_decoded = 50, .bytes_received = 1'000'000, .rtt_us = 8000});
  ASSERT_TRUE(sample);
  EXPECT_DOUBLE_EQ(sample->presented_fps, 15);
  EXPECT_DOUBLE_EQ(sample->decoded_fps, 25);
  EXPECT_DOUBLE_EQ(sample->mbit_per_s, 4);
  EXPECT_DOUBLE_EQ(sample->rtt_ms, 8);
  // The next period counts from here.
  const auto next = sampler.sample(start + 3s, {.frames_decoded = 60, .bytes_received = 1'000'000});
  EXPECT_DOUBLE_EQ(next->decoded_fps, 10);
  EXPECT_DOUBLE_EQ(next->presented_fps, 0);
}

TEST(StatsSampler, CountsShownPicturesOnlyOnItsOwnThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        StatsSampler sampler(Instant{});
        sampler.on_presented();
        std::thread([&] { sampler.on_presented(); }).join();
      },
      "StatsSampler is owned by another thread.*on_presented");
}

TEST(ShortcutHelp, HasItsFourteenLines) {
  const auto lines = shortcut_help_lines();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines.front(), "KEYBOARD SHORTCUTS");
  EXPECT_EQ(lines[8], "  MUTE-UNFOCUSED FALSE TO KEEP IT PLAYING");
}

}  // namespace
}  // namespace tavrel::menus

namespace tavrel::menus {
namespace {

TEST(StatsOverlay, KeepsTheLastSecondsLinesUntilTheNextOneCloses) {
  const Instant start{};
  StatsOverlay overlay(start);
  EXPECT_FALSE(overlay.look(start + 500ms, {}));
  EXPECT_TRUE(overlay.lines().empty());
  overlay.on_presented(700);
  const PictureTimes pictures[] = {
      {.host = {.capture_us = 1000, .encode_us = 3000, .send_queue_us = 0}, .decode_us = 2000}};
  overlay.add_pictures(pictures, 4000);
  const auto report = overlay.look(
      start + 1s,
      {.counters = {.frames_decoded = 1}, .link = std::nullopt, .stream = StreamShape{VideoCodec::Av1, 1280, 720}});
  ASSERT_TRUE(report);
  EXPECT_EQ(report->median(Stage::Total), 8700u);
  EXPECT_THAT(overlay.lines(),
              testing::ElementsAre("FPS 1  DEC 1", "NET 0.0 MBIT  RTT 0 MS", "CODEC AV1  1280x720",
                                   "CAP 1.0  ENC 3.0  ~NET 2.0  DEC 2.0  PRE 0.7  ~TOTAL 8.7 (p95 8.7) MS"));
  EXPECT_FALSE(overlay.look(start + 1500ms, {}));
  EXPECT_EQ(overlay.lines().size(), 4u);
}

}  // namespace
}  // namespace tavrel::menus

#include "common/settings/placement.hpp"
#include "common/settings/settings.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::settings {
namespace {

const DisplayRect kLeft{0, 0, 1920, 1080, 1000};
const DisplayRect kRight{1920, 0, 2560, 1440, 1500};
const DisplayRect kThird{-1280, 0, 1280, 1024, 1000};

WindowPlacement window_on(const DisplayRect& display, int32_t x = 10, bool maximized = false) {
  return {x, 20, 800, 600, display, maximized};
}

TEST(Placement, DisplayScaleIsKeptInThousandths) {
  const std::pair<double, uint32_t> cases[] = {
      {1.0, 1000}, {1.25, 1250}, {0.0, 1000}, {-2.0, 1000},     {0.0001, 1},
      {0.0014, 1}, {0.0015, 2},  {NAN, 1000}, {INFINITY, 1000}, {1e12, 4'294'967'295},
  };
  for (const auto& [scale, milli] : cases) {
    EXPECT_EQ(DisplayRect::create(-1, 2, 3, 4, scale), (DisplayRect{-1, 2, 3, 4, milli})) << scale;
  }
}

TEST(Placement, TheSameDisplaysInAnyOrderAreOneArrangement) {
  std::vector<Placement> placements;
  placement::record(placements, std::vector{kRight, kLeft}, {{0, window_on(kLeft)}}, true, UnixMs(1));
  placement::record(placements, std::vector{kLeft, kRight, kLeft}, {{1, window_on(kRight)}}, false, UnixMs(2));
  ASSERT_EQ(placements.size(), 1u);
  EXPECT_EQ(placements[0].displays, (std::vector{kLeft, kRight}));
  EXPECT_EQ(placements[0].windows.size(), 2u);  // the recording of monitor 1 alone kept monitor 0

  const PlacementMatch match = placement::find(placements, std::vector{kRight, kLeft});
  EXPECT_TRUE(match.exact);
  EXPECT_FALSE(match.fullscreen);
  EXPECT_EQ(match.windows, (MonitorWindows{{0, window_on(kLeft)}, {1, window_on(kRight)}}));
}

TEST(Placement, AnArrangementReadInTheOrderItsDisplaysWereMetIsTheSameArrangement) {
  // As a file written by another version holds it: the displays as they were enumerated, not sorted.
  std::vector<Placement> placements{
      {.displays = {kRight, kLeft}, .windows = {{"0", window_on(kRight)}}, .fullscreen = true, .last_used_unix_ms = 5}};
  const PlacementMatch match = placement::find(placements, std::vector{kRight, kLeft});
  EXPECT_TRUE(match.exact);
  EXPECT_TRUE(match.fullscreen);
  EXPECT_EQ(match.windows, (MonitorWindows{{0, window_on(kRight)}}));

  placement::record(placements, std::vector{kLeft, kRight}, {{1, window_on(kLeft)}}, false, UnixMs(6));
  ASSERT_EQ(placements.size(), 1u);
  EXPECT_EQ(placements[0].windows.size(), 2u);
}

TEST(Placement, ElsewhereTakesWindowsWhoseDisplayIsUnchangedFromTheNewestArrangement) {
  std::vector<Placement> placements;
  placement::record(placements, std::vector{kLeft, kThird}, {{0, window_on(kThird)}}, false, UnixMs(10));
  placement::record(placements, std::vector{kLeft, kRight}, {{0, window_on(kLeft, 1)}, {1, window_on(kRight)}}, true,
                    UnixMs(30));
  placement::record(placements, std::vector{kLeft}, {{0, window_on(kLeft, 2)}}, false, UnixMs(20));

  const PlacementMatch match = placement::find(placements, std::vector{kLeft, kThird, kRight});
  EXPECT_FALSE(match.exact);
  EXPECT_FALSE(match.fullscreen);
  EXPECT_EQ(match.windows, (MonitorWindows{{0, window_on(kLeft, 1)}, {1, window_on(kRight)}}));

  // A display whose scale changed is another display.
  DisplayRect rescaled = kRight;
  rescaled.scale_milli = 1250;
  EXPECT_EQ(placement::find(placements, std::vector{kThird, rescaled}).windows,
            (MonitorWindows{{0, window_on(kThird)}}));
  EXPECT_EQ(placement::find(placements, {}).windows, MonitorWindows{});
}

TEST(Placement, ASixthArrangementDropsTheOldest) {
  std::vector<Placement> placements;
  const uint64_t stamps[] = {50, 10, 40, 30, 20, 60};
  for (int32_t i = 0; i < 6; ++i) {
    placement::record(placements, std::vector{DisplayRect{i, 0, 100, 100, 1000}}, {}, false, UnixMs(stamps[i]));
  }
  ASSERT_EQ(placements.size(), 5u);
  std::vector<uint64_t> kept;
  kept.reserve(placements.size());
  for (const Placement& placement : placements) kept.push_back(placement.last_used_unix_ms);
  EXPECT_EQ(kept, (std::vector<uint64_t>{60, 50, 40, 30, 20}));
}

TEST(Placement, MaximizingKeepsTheSizeToReturnTo) {
  std::vector<Placement> placements;
  placement::record(placements, std::vector{kLeft, kRight}, {{0, window_on(kLeft)}, {1, window_on(kLeft)}}, false,
                    UnixMs(1));
  const WindowPlacement on_left{0, 0, 1920, 1040, kLeft, true};
  const WindowPlacement on_right{1920, 0, 2560, 1400, kRight, true};
  placement::record(placements, std::vector{kLeft, kRight}, {{0, on_left}, {1, on_right}}, false, UnixMs(2));
  EXPECT_EQ(placements[0].windows.at("0"), window_on(kLeft, 10, true));
  EXPECT_EQ(placements[0].windows.at("1"), on_right);
}

TEST(Placement, OnlyNamesThatAreMonitorNumbersAreWindows) {
  const Placement stored{.displays = {kLeft},
                         .windows = {{"1", window_on(kLeft, 1)},
                                     {"01", window_on(kLeft, 2)},
                                     {"+2", window_on(kLeft, 3)},
                                     {"x", window_on(kLeft, 4)},
                                     {"65536", window_on(kLeft, 5)}}};
  const std::vector<Placement> placements{stored};
  EXPECT_EQ(placement::find(placements, std::vector{kLeft}).windows,
            (MonitorWindows{{1, window_on(kLeft, 1)}, {2, window_on(kLeft, 3)}}));

  std::vector<Placement> recorded = placements;
  placement::record(recorded, std::vector{kLeft}, {{0, window_on(kLeft)}}, false, UnixMs(1));
  EXPECT_TRUE(recorded[0].windows.contains("x"));  // kept, though never looked up
}

TEST(Placement, RecordingStampsTheDestinationEvenWithoutDisplays) {
  Settings settings;
  for (int i = 0; i < 100; ++i) settings.destinations[std::format("old{}", i)].last_used_unix_ms = 1;
  record_placement(settings, "d", {}, {{0, window_on(kLeft)}}, true, UnixMs(777));
  EXPECT_EQ(settings.destinations.at("d"), Destination{.last_used_unix_ms = 777});
  EXPECT_EQ(settings.destinations.size(), 100u);

  record_placement(settings, "d", std::vector{kLeft}, {{0, window_on(kLeft)}}, true, UnixMs(778));
  const PlacementMatch match = saved_placement(settings, "d", std::vector{kLeft});
  EXPECT_TRUE(match.exact && match.fullscreen);
  EXPECT_EQ(match.windows.size(), 1u);
  EXPECT_FALSE(saved_placement(settings, "unknown", std::vector{kLeft}).exact);
}

}  // namespace
}  // namespace tavrel::settings

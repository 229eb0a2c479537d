#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "viewer/window/one_to_one_plan.hpp"
#include "viewer/window/placement_keeper.hpp"
#include "viewer/window/pointer_confinement.hpp"

// Fullscreen 1:1, pointer confinement and placement, on made-up display layouts.
namespace tavrel::window {
namespace {

using std::chrono::milliseconds;
const Instant kStart{std::chrono::seconds(1000)};

constexpr DesktopRect kLeft{0, 0, 1920, 1080};
constexpr DesktopRect kRight{1920, 0, 1920, 1080};
constexpr DesktopRect kBelow{0, 1080, 1920, 1080};
constexpr DesktopRect kFarRight{3840, 0, 2560, 1440};  // a third display, at 150 % in real life

TEST(DecideClip, LayoutsGiveTheirDecisions) {
  struct Case {
    const char* layout;
    std::vector<DesktopRect> windows;
    std::optional<size_t> focused;
    std::vector<DesktopRect> displays;
    ClipDecision expected;
  };
  const DesktopRect straddling{1000, 0, 2000, 1080};  // reaches over both of two side-by-side displays
  for (const Case& c : {
           Case{"no fullscreen window", {}, std::nullopt, {kLeft, kRight}, clip::Release{}},
           Case{"another program in front", {kLeft}, std::nullopt, {kLeft}, clip::Release{}},
           Case{"one window covering the only display", {kLeft}, 0, {kLeft}, clip::Window{0}},
           Case{"side by side, both covered", {kLeft, kRight}, 1, {kLeft, kRight}, clip::NotNeeded{}},
           Case{"stacked, both covered", {kBelow, kLeft}, 0, {kLeft, kBelow}, clip::NotNeeded{}},
           Case{"two of three, the third apart",
                {kLeft, kBelow},
                0,
                {kLeft, kBelow, kFarRight},
                clip::Around{{0, 0, 1920, 2160}}},
           Case{"two of three, the third inside the union",
                {kLeft, kFarRight},
                1,
                {kLeft, kRight, kFarRight},
                clip::Window{1}},
           Case{"focus on a window no longer listed", {kLeft, kRight}, 2, {kLeft, kRight}, clip::Release{}},
           Case{"no displays listed", {kLeft, kRight}, 1, {}, clip::Window{1}},
           Case{"a window off every screen",
                {straddling, {-5000, -5000, 800, 600}},
                0,
                {kLeft, kRight},
                clip::Window{0}},
       }) {
    EXPECT_EQ(decide_clip(c.windows, c.focused, c.displays, true), c.expected) << c.layout;
  }
  EXPECT_EQ(decide_clip({kLeft, kBelow}, 0, {kLeft, kBelow, kFarRight}, false), ClipDecision{clip::Window{0}});
}

TEST(DecideClip, TheUnionStaysWithinItsIntegers) {
  const DesktopRect huge{2147483000, 0, 4000000000u, 10};
  const ClipDecision decision = decide_clip({{-2147483647, 0, 10, 10}, huge}, 0, {{0, 100, 10, 10}}, true);
  ASSERT_TRUE(std::holds_alternative<clip::Around>(decision));
  EXPECT_EQ(std::get<clip::Around>(decision).rect.width, 4294967295u);
}

ClipInputs held_by_one(std::optional<size_t> focused = 0) {
  return {.windows = {.focused = focused, .ids = {7}, .rects = {kLeft}}, .displays = {kLeft}};
}

TEST(PointerConfinement, ActsOnChangesAndReassertsAHeldPointerEvery100Ms) {
  PointerConfinement confinement(kStart);
  const ClipStep first = confinement.step(held_by_one(), kStart);
  EXPECT_EQ(first.kind, ClipStep::Kind::Apply);
  EXPECT_EQ(first.bounds, kLeft);
  EXPECT_TRUE(first.log);
  EXPECT_EQ(confinement.step(held_by_one(), kStart + milliseconds(50)).kind, ClipStep::Kind::Nothing);
  EXPECT_EQ(confinement.step(held_by_one(), kStart + milliseconds(110)).kind, ClipStep::Kind::Reassert);
  EXPECT_EQ(confinement.step(held_by_one(), kStart + milliseconds(150)).kind, ClipStep::Kind::Nothing);
  EXPECT_EQ(confinement.step(held_by_one(), kStart + milliseconds(215)).kind, ClipStep::Kind::Reassert);

  // Focus moves to another program: released once, then nothing until the inputs change.
  const ClipStep released = confinement.step(held_by_one(std::nullopt), kStart + milliseconds(300));
  EXPECT_EQ(released.kind, ClipStep::Kind::Apply);
  EXPECT_EQ(released.bounds, std::nullopt);
  EXPECT_EQ(confinement.step(held_by_one(std::nullopt), kStart + milliseconds(900)).kind, ClipStep::Kind::Nothing);

  // The same decision from other inputs is applied again but not logged again.
  ClipInputs moved = held_by_one(std::nullopt);
  moved.windows.rects = {kRight};
  EXPECT_FALSE(confinement.step(moved, kStart + milliseconds(1000)).log);
}

TEST(PointerConfinement, ListsDisplaysAgainWhenWindowsMoveOrAfterTwoSeconds) {
  PointerConfinement confinement(kStart);
  EXPECT_EQ(confinement.reusable_displays({}, kStart), std::vector<DesktopRect>{});
  EXPECT_EQ(confinement.reusable_displays(held_by_one().windows, kStart), std::nullopt);
  confinement.displays_listed(kStart);
  (void)confinement.step(held_by_one(), kStart);
  EXPECT_EQ(confinement.reusable_displays(held_by_one().windows, kStart + milliseconds(1900)),
            std::vector<DesktopRect>{kLeft});
  EXPECT_EQ(confinement.reusable_displays(held_by_one().windows, kStart + milliseconds(2000)), std::nullopt);
  ClipInputs moved = held_by_one();
  moved.windows.rects = {kRight};
  EXPECT_EQ(confinement.reusable_displays(moved.windows, kStart + milliseconds(10)), std::nullopt);
}

TEST(PlanOneToOne, PairsBothSidesLeftToRightThenTopToBottom) {
  struct Case {
    const char* layout;
    std::vector<HostScreen> host;
    std::vector<LocalOrigin> local;
    std::string expected;
  };
  for (const Case& c : {
           Case{"mirrored enumeration", {{0, 1920, 0}, {1, 0, 0}}, {{0, 0}, {-1920, 0}}, "[0:0, 1:1]"},
           Case{"same host origin: smaller id first", {{2, 0, 0}, {1, 0, 0}}, {{0, 0}, {1920, 0}}, "[2:1, 1:0]"},
           Case{"stacked locally", {{0, 0, 0}, {1, 1920, 0}}, {{0, 1080}, {0, 0}}, "[0:1, 1:0]"},
           Case{"identical local origins keep their order", {{0, 0, 0}, {1, 5, 0}}, {{0, 0}, {0, 0}}, "[0:0, 1:1]"},
           Case{"more host monitors than displays",
                {{0, 0, 0}, {1, 1920, 0}, {2, -1920, 0}},
                {{0, 0}, {1920, 0}},
                "[0:1, 1:none, 2:0]"},
       }) {
    EXPECT_EQ(plan_text(plan_one_to_one(c.host, c.local)), c.expected) << c.layout;
  }
}

TEST(Placement, ScaleAndTheQuietSecondBeforeASave) {
  EXPECT_EQ(scale_milli(120), 1250u);
  EXPECT_EQ(scale_milli(144), 1500u);
  EXPECT_EQ(scale_milli(std::nullopt), 1000u);

  PlacementKeeper keeper;
  keeper.moved(kStart);  // before the read: not a change of a restored place
  EXPECT_FALSE(keeper.save_due(kStart + std::chrono::seconds(5), true));
  EXPECT_FALSE(keeper.take_read({}, false));
  for (int move = 0; move < 10; ++move) keeper.moved(kStart + milliseconds(50 * move));
  EXPECT_FALSE(keeper.save_due(kStart + milliseconds(1400), false));
  EXPECT_TRUE(keeper.save_due(kStart + milliseconds(1450), false));
  EXPECT_FALSE(keeper.save_due(kStart + milliseconds(9000), false));
  keeper.moved(kStart + milliseconds(9000));
  EXPECT_TRUE(keeper.save_due(kStart + milliseconds(9001), true));  // the loop ends sooner
}

TEST(Placement, StartsFullscreenByPreferenceOrAsTheArrangementEnded) {
  EXPECT_TRUE(PlacementKeeper{}.take_read({.fullscreen = true}, false));
  EXPECT_TRUE(PlacementKeeper{}.take_read({}, true));
}

TEST(StartFullscreen, WaitsUpToThreeSecondsForTheWindowsOfTheHostsMonitors) {
  StartFullscreen start;
  start.arm();
  EXPECT_EQ(start.step(0, 1, kStart), StartFullscreen::Step::Wait);  // the host has not said yet
  EXPECT_EQ(start.step(2, 1, kStart + milliseconds(100)), StartFullscreen::Step::Wait);
  EXPECT_EQ(start.step(2, 1, kStart + milliseconds(3099)), StartFullscreen::Step::Wait);
  EXPECT_EQ(start.step(2, 1, kStart + milliseconds(3100)), StartFullscreen::Step::Go);
  EXPECT_FALSE(start.pending());

  StartFullscreen prompt;
  prompt.arm();
  EXPECT_EQ(prompt.step(2, 2, kStart), StartFullscreen::Step::Go);
  StartFullscreen no_layout;
  no_layout.arm();
  EXPECT_EQ(no_layout.step(std::nullopt, 1, kStart), StartFullscreen::Step::Done);
  EXPECT_FALSE(no_layout.pending());
}

}  // namespace
}  // namespace tavrel::window

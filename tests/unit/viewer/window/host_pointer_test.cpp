#include <gtest/gtest.h>

#include "viewer/window/host_pointer.hpp"

namespace tavrel::window {
namespace {

using std::chrono::seconds;

TEST(HostPointer, PresentationFollowsTheHostsStateAndTheMenu) {
  struct Case {
    PresentationFacts facts;
    std::optional<CursorPresentation> expected;
  };
  for (const Case& c : {
           Case{{.has_state = true, .visible = true, .shape_cached = true}, CursorPresentation::Drawing},
           Case{{.has_state = true, .visible = true, .shape_cached = false}, CursorPresentation::ShapeMissing},
           Case{{.has_state = true, .visible = false, .shape_cached = true}, CursorPresentation::HostHidingIt},
           Case{{.has_state = true, .visible = true, .shape_cached = true, .flyout_has_pointer = true},
                CursorPresentation::MenuHasIt},
           Case{{.has_state = false, .since_reset = seconds(4)}, std::nullopt},
           Case{{.has_state = false, .since_reset = seconds(5)}, CursorPresentation::NothingFromHost},
       }) {
    EXPECT_EQ(choose_presentation(c.facts), c.expected)
        << c.facts.has_state << c.facts.visible << c.facts.shape_cached << c.facts.flyout_has_pointer;
  }
}

TEST(HostPointer, HostPositionsLandOnThePictureInTheWindow) {
  const input::ViewSizes letterboxed{1920, 1080, 1280, 800};  // the picture is 0,40 1280x720
  const input::WindowPoint corner = host_to_window(letterboxed, {0, 0});
  EXPECT_FLOAT_EQ(corner.x, 0);
  EXPECT_FLOAT_EQ(corner.y, 40);
  const input::WindowPoint opposite = host_to_window(letterboxed, {65535, 65535});
  EXPECT_FLOAT_EQ(opposite.x, 1279);
  EXPECT_FLOAT_EQ(opposite.y, 759);
  // And back again, through the pointer's own normalisation.
  const input::HostPoint mid{32768, 16384};
  const input::WindowPoint there = host_to_window(letterboxed, mid);
  const input::HostPoint back = input::map_pointer(letterboxed, there.x, there.y);
  EXPECT_NEAR(back.x, mid.x, 60);
  EXPECT_NEAR(back.y, mid.y, 100);
}

TEST(HostPointer, WarpStatsKeepTheLongestJumpAndLogOnlyTheFirst) {
  WarpStats stats;
  EXPECT_TRUE(stats.record_fired(input::WindowPoint{0, 0}, {30, 40}));
  EXPECT_FALSE(stats.record_fired(std::nullopt, {300, 400}));
  EXPECT_EQ(stats.fired, 2u);
  EXPECT_FLOAT_EQ(stats.max_jump_px, 50);
  stats.reset();
  EXPECT_FALSE(stats.any(0));
  EXPECT_TRUE(stats.first_logged);
}

}  // namespace
}  // namespace tavrel::window

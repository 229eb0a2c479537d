#include <gmock/gmock.h>

#include "viewer/menus/flyout_state.hpp"

namespace tavrel::menus {
namespace {

TEST(FlyoutState, ShowsOnlyForTheTopStripOrWhileTheBarWantsThePointer) {
  const std::pair<float, bool> cases[] = {{0, true}, {11.9f, true}, {12, false}, {-0.5f, false}, {400, false}};
  for (const auto& [y, active] : cases) {
    FlyoutState flyout;
    const Routing routing = flyout.route(PointerKind::Move, 0, y);
    EXPECT_EQ(flyout.active(), active) << y;
    EXPECT_EQ(routing.to_gui, active) << y;
    EXPECT_TRUE(routing.to_window) << y;  // the bar does not want the pointer yet
  }
  FlyoutState flyout;
  flyout.route(PointerKind::Move, 0, 5);
  flyout.after_frame(true, std::nullopt);  // a menu is open
  EXPECT_FALSE(flyout.route(PointerKind::Move, 0, 300).to_window) << "the host's pointer moved under the menu";
  EXPECT_TRUE(flyout.active());
  const Routing click = flyout.route(PointerKind::Press, 0, 0);
  EXPECT_TRUE(click.to_gui);
  EXPECT_FALSE(click.to_window);
  flyout.after_frame(false, std::nullopt);
  EXPECT_FALSE(flyout.route(PointerKind::Move, 0, 300).to_gui);
  EXPECT_FALSE(flyout.active());
}

TEST(FlyoutState, NeverKeepsTheReleaseOfAPressTheHostSaw) {
  FlyoutState flyout;
  EXPECT_TRUE(flyout.route(PointerKind::Press, 1, 0).to_window);  // hidden: the host takes the press
  flyout.route(PointerKind::Move, 0, 3);
  flyout.after_frame(true, std::nullopt);  // the pointer is now over the bar
  EXPECT_TRUE(flyout.route(PointerKind::Release, 1, 0).to_window);
  // A press the bar took keeps its release too.
  EXPECT_FALSE(flyout.route(PointerKind::Press, 0, 0).to_window);
  EXPECT_FALSE(flyout.route(PointerKind::Release, 0, 0).to_window);
}

TEST(FlyoutState, HandsBackTheLastChoiceOnce) {
  FlyoutState flyout;
  flyout.after_frame(true, Action{.verb = Verb::Mono, .value = 1, .front = Front::Flyout});
  flyout.after_frame(true, Action{.verb = Verb::FrameRate, .value = 60, .front = Front::Flyout});
  flyout.after_frame(true, std::nullopt);
  EXPECT_EQ(flyout.take_action(), (Action{.verb = Verb::FrameRate, .value = 60, .front = Front::Flyout}));
  EXPECT_FALSE(flyout.take_action());
}

TEST(FlyoutState, ItsOwnMuteRemembersTheVolume) {
  FlyoutState flyout;
  sound::PlaybackVolume volume(sound::VolumeLevel{.percent = 130});
  flyout.set_mute(true, volume);
  EXPECT_TRUE(flyout.mute_ticked());
  EXPECT_EQ(volume.percent(), 0u);
  flyout.set_mute(false, volume);
  EXPECT_FALSE(flyout.mute_ticked());
  EXPECT_EQ(volume.percent(), 130u);
}

TEST(FlyoutState, TheSliderShowsWhatPlaysAndALevelChosenOnItPlaysAtOnce) {
  sound::PlaybackVolume volume(sound::VolumeLevel{.percent = 80, .muted = true});  // muted from the menu bar
  EXPECT_EQ(FlyoutState::shown_volume(volume), 0u);
  FlyoutState::choose_volume(40, volume);
  EXPECT_EQ(volume.gain_percent(), 40u);
}

}  // namespace
}  // namespace tavrel::menus

#include <gmock/gmock.h>

#include "viewer/menus/action.hpp"

namespace tavrel::menus {
namespace {

TEST(ActionTable, LabelsFollowEachFrontsConventions) {
  EXPECT_EQ(native_label(row(Verb::CtrlAltDel)), "Send Ctrl+Alt+Del\tCtrl+Alt+End");
  EXPECT_EQ(native_label(row(Verb::FullScreen)), "Full Screen\tF11");
  EXPECT_EQ(native_label(row(Verb::Disconnect)), "Disconnect");
  EXPECT_EQ(native_label(row(Verb::Upload)), "Upload...\tCtrl+Alt+U");
  EXPECT_EQ(native_label(row(Verb::ShowDownload)), "Show Last Download\tCtrl+Alt+J");
  EXPECT_EQ(native_label(row(Verb::TransferBar)), "Transfer Bar\tCtrl+Alt+B");
  const std::tuple<Verb, uint32_t, std::string, std::string> cases[] = {
      {Verb::FrameRate, 30, "30 fps (default)", "30"},
      {Verb::FrameRate, 60, "60 fps", "60"},
      {Verb::Screens, 1, "1 Screen (default)", "1"},
      {Verb::Screens, 3, "3 Screens", "3"},
      {Verb::AudioQuality, 0, "Low (48 kbps)", "Low (48 kbps)"},
  };
  for (const auto& [verb, value, native, flyout] : cases) {
    EXPECT_EQ(native_choice_label(verb, value), native);
    EXPECT_EQ(flyout_choice_label(verb, value), flyout);
  }
}

TEST(ActionTable, EveryLaidOutActionHasItsTextInThatFront) {
  for (const Slot& slot : native_layout()) {
    if (slot.verb) {
      EXPECT_FALSE(row(*slot.verb).native_label.empty()) << static_cast<int>(*slot.verb);
    }
  }
  for (const Slot& slot : flyout_layout()) {
    if (slot.verb) {
      EXPECT_FALSE(row(*slot.verb).flyout_label.empty()) << static_cast<int>(*slot.verb);
    }
  }
}

TEST(ActionTable, ShortcutsAskForTheMenusActions) {
  using input::Shortcut;
  const std::pair<input::ShortcutPress, std::optional<Verb>> cases[] = {
      {{Shortcut::StatisticsOverlay, 0}, Verb::NetworkStats},
      {{Shortcut::HelpOverlay, 0}, Verb::HelpOverlay},
      {{Shortcut::Volume, 10}, Verb::VolumeUp},
      {{Shortcut::Volume, -10}, Verb::VolumeDown},
      {{Shortcut::Mute, 0}, Verb::Mute},
      {{Shortcut::Upload, 0}, Verb::Upload},
      {{Shortcut::TransferBar, 0}, Verb::TransferBar},
      {{Shortcut::LastDownload, 0}, Verb::ShowDownload},
      {{Shortcut::FullscreenEveryScreen, 0}, std::nullopt},
  };
  for (const auto& [press, verb] : cases) {
    const auto action = action_for_shortcut(press);
    EXPECT_EQ(action.transform([](const Action& each) { return each.verb; }), verb);
    if (action) {
      EXPECT_EQ(action->front, Front::Shortcut);
    }
  }
}

}  // namespace
}  // namespace tavrel::menus

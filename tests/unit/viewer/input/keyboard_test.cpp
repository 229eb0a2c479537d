#include <gmock/gmock.h>

#include "unit/viewer/input/host_record.hpp"
#include "viewer/input/keyboard.hpp"

namespace tavrel::input {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint16_t kA = 0x1E, kN = 0x31, kQ = 0x10, kEnd = 0xE04F, kUp = 0xE048, kF11 = 0x57;
constexpr uint16_t kCtrl = 0x1D, kAlt = 0x38, kShift = 0x2A, kRightAlt = 0xE038, kLeftWindows = 0xE05B;

// The session window's key path, from its events to what the host receives and what the window must do.
struct SessionKeys {
  HostRecord host;
  HostInput input{host.sender()};
  Keyboard keyboard;
  std::vector<KeyAction> actions;
  KeyContext context;
  bool extra_window = false;

  void key(uint16_t code, bool down) {
    const win::KeyEvent event{{code}, down, false};
    const KeyAnswer answer =
        extra_window ? keyboard.on_extra_key(event, context) : keyboard.on_session_key(event, context);
    if (answer.send) input.send(*answer.send);
    if (answer.action) actions.push_back(*answer.action);
  }
  void press(std::initializer_list<uint16_t> codes) {
    for (uint16_t code : codes) key(code, true);
  }
  void release(std::initializer_list<uint16_t> codes) {
    for (uint16_t code : codes) key(code, false);
  }
  void tap(uint16_t code) {
    key(code, true);
    key(code, false);
  }
};

TEST(Keyboard, SendsAKeyAsItsScanCodeDownAndUp) {
  SessionKeys keys;
  keys.tap(kA);
  EXPECT_THAT(keys.host.take(), ElementsAre("1e down", "1e up"));
  EXPECT_THAT(keys.actions, IsEmpty());
}

TEST(Keyboard, ShortcutsActHereAndOnlyTheirReleasesReachTheHost) {
  SessionKeys keys;
  keys.press({kCtrl, kAlt});
  keys.tap(kN);
  keys.tap(kN);
  keys.tap(kN);
  EXPECT_THAT(keys.host.take(), ElementsAre("1d down", "38 down", "31 up", "31 up", "31 up"));
  const KeyAction stats = ShortcutPress{Shortcut::StatisticsOverlay, 0};
  EXPECT_THAT(keys.actions, ElementsAre(stats, stats, stats));
}

TEST(Keyboard, FindsEachShortcutWithShiftOrWindowsAlsoHeldButNeverWithoutBothCtrlAndAlt) {
  struct Row {
    uint16_t key;
    Modifiers held;
    std::optional<ShortcutPress> press;
  };
  const Modifiers ctrl_alt{.control = true, .alt = true};
  for (const Row& row : {
           Row{0x31, ctrl_alt, ShortcutPress{Shortcut::StatisticsOverlay, 0}},
           Row{0x23, ctrl_alt, ShortcutPress{Shortcut::HelpOverlay, 0}},
           Row{0xE048, ctrl_alt, ShortcutPress{Shortcut::Volume, 10}},
           Row{0xE050, ctrl_alt, ShortcutPress{Shortcut::Volume, -10}},
           Row{0x32, ctrl_alt, ShortcutPress{Shortcut::Mute, 0}},
           Row{0xE04F, ctrl_alt, ShortcutPress{Shortcut::CtrlAltDel, 0}},
           Row{0x16, ctrl_alt, ShortcutPress{Shortcut::Upload, 0}},
           Row{0x30, ctrl_alt, ShortcutPress{Shortcut::TransferBar, 0}},
           Row{0x24, ctrl_alt, ShortcutPress{Shortcut::LastDownload, 0}},
           Row{0x21, ctrl_alt, ShortcutPress{Shortcut::FullscreenEveryScreen, 0}},
           Row{0x31,
               {.shift = true, .control = true, .alt = true, .windows = true},
               ShortcutPress{Shortcut::StatisticsOverlay, 0}},
           Row{0x31, {.shift = true, .control = true}, std::nullopt},
           Row{0x31, {.alt = true}, std::nullopt},
           Row{0x48, ctrl_alt, std::nullopt},  // the keypad's 8, not the arrow
           Row{0x1E, ctrl_alt, std::nullopt},
       }) {
    EXPECT_EQ(shortcut_for_key({row.key}, row.held), row.press) << std::hex << row.key;
  }
}

TEST(Keyboard, CtrlAltEndSendsCtrlAltDel) {
  SessionKeys keys;
  keys.press({kCtrl, kAlt});
  keys.tap(kEnd);
  EXPECT_THAT(keys.host.take(), ElementsAre("1d down", "38 down", "ctrl+alt+del", "e04f up"));
  EXPECT_THAT(keys.actions, IsEmpty());
}

TEST(Keyboard, HeldVolumeShortcutStepsOnEveryRepeat) {
  SessionKeys keys;
  keys.press({kCtrl, kAlt, kUp, kUp, kUp});
  const KeyAction louder = ShortcutPress{Shortcut::Volume, 10};
  EXPECT_THAT(keys.actions, ElementsAre(louder, louder, louder));
}

TEST(Keyboard, AltGrIsNotControlAndAlt) {
  // The window drops the Control that Windows invents for AltGr, so AltGr+N types on the host.
  SessionKeys keys;
  keys.press({kRightAlt});
  keys.tap(kN);
  EXPECT_THAT(keys.host.take(), ElementsAre("e038 down", "31 down", "31 up"));
  EXPECT_THAT(keys.actions, IsEmpty());
}

TEST(Keyboard, CtrlAltShiftQLeavesFullscreenOnlyWhenFullscreen) {
  SessionKeys keys;
  keys.press({kCtrl, kAlt, kShift});
  keys.host.take();
  keys.tap(kQ);
  EXPECT_THAT(keys.host.take(), ElementsAre("10 down", "10 up"));
  EXPECT_THAT(keys.actions, IsEmpty());

  keys.context.fullscreen = true;
  keys.tap(kQ);
  EXPECT_THAT(keys.host.take(), ElementsAre("10 up"));
  EXPECT_THAT(keys.actions, ElementsAre(KeyAction{LeaveFullscreen{}}));

  keys.actions.clear();
  keys.extra_window = true;  // no meaning on an additional-monitor window
  keys.tap(kQ);
  EXPECT_THAT(keys.host.take(), ElementsAre("10 down", "10 up"));
  EXPECT_THAT(keys.actions, IsEmpty());
}

TEST(Keyboard, F11WithAnyModifiersTogglesFullscreenAndSendsOnlyItsRelease) {
  for (const bool extra_window : {false, true}) {
    SessionKeys keys;
    keys.extra_window = extra_window;
    keys.tap(kF11);
    keys.press({kCtrl});
    keys.tap(kF11);
    EXPECT_THAT(keys.host.take(), ElementsAre("57 up", "1d down", "57 up"));
    EXPECT_THAT(keys.actions, ElementsAre(KeyAction{ToggleFullscreen{}}, KeyAction{ToggleFullscreen{}}));
  }
}

TEST(Keyboard, SwapTradesControlAndWindowsOnTheWindowPath) {
  SessionKeys keys;
  keys.context.swap_ctrl_meta = true;
  keys.tap(kCtrl);
  keys.tap(kLeftWindows);
  keys.tap(kAlt);
  EXPECT_THAT(keys.host.take(), ElementsAre("e05b down", "e05b up", "1d down", "1d up", "38 down", "38 up"));
}

TEST(Keyboard, KeysWithoutACodeAreNeverSent) {
  SessionKeys keys;
  keys.tap(0xE05F);  // Sleep
  EXPECT_THAT(keys.host.take(), IsEmpty());
}

TEST(Keyboard, ModifiersAreOneSetForEveryWindowAndFocusLossClearsThem) {
  SessionKeys keys;
  keys.press({kCtrl, kAlt});
  keys.extra_window = true;
  keys.tap(kN);  // Ctrl and Alt went down on the session window
  EXPECT_EQ(keys.actions.size(), 1u);
  keys.keyboard.on_focus_lost();
  EXPECT_EQ(keys.keyboard.modifiers(), Modifiers{});
}

}  // namespace
}  // namespace tavrel::input

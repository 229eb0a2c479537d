#include <gmock/gmock.h>

#include "prefs_fixture.hpp"
#include "unit/support/surroundings.hpp"
#include "viewer/menus/action_runner.hpp"

namespace tavrel::menus {
namespace {

using prefs::Switch;
using prefs::TriState;

class ActionRunnerTest : public testing::Test {
 protected:
  ActionRunner make_runner(bool with_session = true) {
    SessionPorts ports{
        .command =
            [this, with_session](sinks::SessionCommand command) {
              if (!with_session) return false;
              commands.push_back(std::move(command));
              return true;
            },
        .input = [this](const wire::InputEvent& event) { inputs.push_back(event); },
        .volume = [this, with_session] { return with_session ? volume : nullptr; },
        .now_unix_ms = [] { return UnixMs(1000); },
        .clipboard_text = [this] { return clipboard; },
    };
    return ActionRunner(fixture.prefs, fixture.store, std::move(ports));
  }

  static Action menu(Verb verb, uint32_t value = 0) { return {.verb = verb, .value = value, .front = Front::Menu}; }

  PrefsFixture fixture;
  sound::VolumeHandle volume = std::make_shared<sound::PlaybackVolume>();
  std::vector<sinks::SessionCommand> commands;
  std::vector<wire::InputEvent> inputs;
  std::optional<std::string> clipboard;
};

TEST_F(ActionRunnerTest, VolumeStepsStayWithinTheirRangeAndMuteGivesTheLevelBack) {
  struct Case {
    uint32_t start;
    std::vector<Verb> verbs;
    uint32_t percent;
    bool muted;
  };
  const Case cases[] = {
      {80, {Verb::Mute, Verb::Mute}, 80, false},
      {80, {Verb::Mute, Verb::VolumeUp}, 10, false},  // a step while muted rises from silence
      {5, {Verb::VolumeDown}, 0, false},
      {145, {Verb::VolumeUp}, 150, false},
      {150, {Verb::VolumeUp}, 150, false},
      {60, {Verb::Mute}, 60, true},
  };
  for (const Case& each : cases) {
    volume = std::make_shared<sound::PlaybackVolume>(sound::VolumeLevel{.percent = each.start});
    ActionRunner runner = make_runner();
    for (const Verb verb : each.verbs) runner.run(menu(verb));
    EXPECT_EQ(volume->percent(), each.percent) << each.start;
    EXPECT_EQ(volume->muted(), each.muted) << each.start;
    EXPECT_EQ(runner.muted(), each.muted);
  }
}

TEST_F(ActionRunnerTest, WithoutASessionNothingIsSentAndTheVolumeIsLeftAlone) {
  ActionRunner runner = make_runner(false);
  EXPECT_EQ(runner.run(menu(Verb::Mute)), WindowStep::None);
  EXPECT_FALSE(runner.muted());
  EXPECT_FALSE(runner.send_audio_format());
  runner.run(menu(Verb::AudioQuality, 0));
  EXPECT_EQ(fixture.prefs.audio_quality(), 1u);  // the choice still holds and is saved
  EXPECT_THAT(fixture.store.saves, testing::ElementsAre("(person) audio_quality=low"));
}

TEST_F(ActionRunnerTest, TheAudioFormatCarriesTheBitRateAndTheChannels) {
  ActionRunner runner = make_runner();
  runner.run(menu(Verb::AudioQuality, 0));
  runner.run(menu(Verb::Mono, 1));
  runner.run(menu(Verb::AudioQuality, 3));
  ASSERT_EQ(commands.size(), 3u);
  const auto format = [&](size_t index) { return std::get<sinks::AudioFormatCommand>(commands[index]); };
  EXPECT_EQ(format(0).max_kbps, 48u);
  EXPECT_EQ(format(0).channels, 2);
  EXPECT_EQ(format(1).max_kbps, 48u);
  EXPECT_EQ(format(1).channels, 1);
  EXPECT_EQ(format(2).max_kbps, 192u);
}

TEST_F(ActionRunnerTest, ChoicesAreSavedForTheDestinationAndRefusalsChangeNothing) {
  prefs::CodecChoice codecs;
  fixture.prefs.apply_saved(
      "desk-7", fixture.store, codecs, [](VideoCodec) { return std::vector<CodecSupport>{}; }, UnixMs(0));
  fixture.store.saves.clear();
  ActionRunner runner = make_runner();
  runner.run(menu(Verb::FrameRate, 60));
  runner.run(menu(Verb::Screens, 5));
  runner.run({.verb = Verb::TenBit, .value = 1, .front = Front::Flyout});
  runner.run(menu(Verb::ShareUsb, 0));
  EXPECT_EQ(fixture.prefs.max_fps(), 60u);
  EXPECT_EQ(fixture.prefs.max_monitors(), 0u);
  EXPECT_EQ(fixture.prefs.get(Switch::TenBit), TriState::On);
  EXPECT_EQ(fixture.prefs.get(Switch::ShareUsb), TriState::Off);
  EXPECT_THAT(fixture.store.saves,
              testing::ElementsAre("desk-7 max_fps=60", "desk-7 ten_bit=true", "desk-7 share_usb=false"));
}

TEST_F(ActionRunnerTest, TheSwapLetsGoOfTheKeysItRenamesFirst) {
  ActionRunner runner = make_runner();
  runner.run(menu(Verb::SwapCtrlWindows, 1));
  std::vector<uint32_t> released;
  for (const auto& event : inputs) {
    const auto& key = std::get<wire::Key>(event);
    EXPECT_FALSE(key.down);
    released.push_back(key.code);
  }
  EXPECT_THAT(released, testing::ElementsAre(0x1Du, 0xE01Du, 0xE05Bu, 0xE05Cu));
  EXPECT_EQ(fixture.prefs.get(Switch::SwapCtrlMeta), TriState::On);
}

TEST_F(ActionRunnerTest, TheWindowDoesWhatOnlyItCan) {
  ActionRunner runner = make_runner();
  EXPECT_EQ(runner.run(menu(Verb::Disconnect)), WindowStep::Quit);
  EXPECT_EQ(runner.run(menu(Verb::FullScreen)), WindowStep::ToggleFullscreen);
  EXPECT_EQ(runner.run({.verb = Verb::LeaveFullScreen, .front = Front::Flyout}), WindowStep::LeaveFullscreen);
  runner.run(menu(Verb::CtrlAltDel));
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<wire::CtrlAltDel>(inputs[0]));
}

TEST_F(ActionRunnerTest, TypeClipboardSendsOneCheckedLine) {
  ActionRunner runner = make_runner();
  test::CapturedLog log;
  for (const auto& text : {std::optional<std::string>(), std::optional<std::string>("a\tb"),
                           std::optional<std::string>(std::string(257, 'x'))}) {
    clipboard = text;
    runner.run(menu(Verb::TypeClipboard));
  }
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(log.count("typing: the clipboard has no text to type"), 1u);
  EXPECT_EQ(log.count("typing: not typing the clipboard"), 2u);
  clipboard = "hello\r\n";
  runner.run(menu(Verb::TypeClipboard));
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(std::get<sinks::TypeTextCommand>(commands[0]).text, "hello");
  EXPECT_EQ(log.count("typing: asked the host to type the clipboard from=menu chars=5 queued=true"), 1u) << log.text();
}

TEST_F(ActionRunnerTest, OverlaysFlipFromTheShortcutsAndFollowTheMenus) {
  const test::CapturedLog log;
  ActionRunner runner = make_runner();
  runner.run({.verb = Verb::NetworkStats, .front = Front::Shortcut});
  EXPECT_TRUE(runner.stats_overlay_on());
  EXPECT_EQ(log.count("ctrl+alt+n: statistics overlay on=true"), 1u);
  runner.run(menu(Verb::NetworkStats, 0));
  EXPECT_FALSE(runner.stats_overlay_on());
  EXPECT_EQ(log.count("ctrl+alt+n:"), 1u);  // the menu's choice is the menu's own
  runner.run({.verb = Verb::HelpOverlay, .front = Front::Shortcut});
  EXPECT_TRUE(runner.facts(std::nullopt).help_overlay_on);
}

TEST_F(ActionRunnerTest, LosingTheFocusMutesUntilItComesBack) {
  volume->set_percent(80);
  ActionRunner runner = make_runner();
  runner.apply_focus(true);
  runner.apply_focus(false);
  EXPECT_EQ(volume->percent(), 0u);
  runner.apply_focus(true);
  EXPECT_EQ(volume->percent(), 80u);
  // The choice to keep playing gives the sound back at once.
  runner.apply_focus(false);
  runner.run(menu(Verb::PlayWhenUnfocused, 1));
  EXPECT_EQ(volume->percent(), 80u);
  EXPECT_EQ(fixture.prefs.get(Switch::MuteUnfocused), TriState::Off);
  const auto audio_on = [](const sinks::SessionCommand& command) {
    const auto* on = std::get_if<sinks::AudioOnCommand>(&command);
    return on ? std::optional(on->on) : std::nullopt;
  };
  std::vector<bool> sent;
  for (const auto& command : commands) {
    if (auto on = audio_on(command)) sent.push_back(*on);
  }
  EXPECT_THAT(sent, testing::ElementsAre(true, false, true, false, true));
}

TEST_F(ActionRunnerTest, SlowWhenUnfocusedCapsAtOnceOnlyWhileUnfocused) {
  ActionRunner runner = make_runner();
  const auto last_cap = [&] {
    const auto found = std::ranges::find_if(commands.rbegin(), commands.rend(), [](const auto& command) {
      return std::holds_alternative<sinks::FrameRateCapCommand>(command);
    });
    return found == commands.rend() ? std::optional<uint32_t>(99) : std::get<sinks::FrameRateCapCommand>(*found).fps;
  };
  const std::optional<uint32_t> slow = 1, none;
  runner.run(menu(Verb::SlowWhenUnfocused, 1));
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(last_cap(), slow);
  EXPECT_EQ(runner.frame_cap(), slow);
  runner.apply_focus(true);
  EXPECT_EQ(last_cap(), none);
  EXPECT_EQ(runner.frame_cap(), none);
  runner.run(menu(Verb::SlowWhenUnfocused, 1));
  EXPECT_EQ(last_cap(), none);
  runner.apply_focus(false);
  EXPECT_EQ(last_cap(), slow);
  EXPECT_EQ(runner.frame_cap(), slow);
  runner.run(menu(Verb::SlowWhenUnfocused, 0));
  EXPECT_EQ(last_cap(), none);
  EXPECT_EQ(runner.frame_cap(), none);
}

}  // namespace
}  // namespace tavrel::menus

#include <gmock/gmock.h>

#include "prefs_fixture.hpp"
#include "viewer/menus/menu_marks.hpp"
#include "viewer/menus/native_entries.hpp"

namespace tavrel::menus {
namespace {

using prefs::Switch;

TEST(MenuMarks, WithNothingChosenOnlyTheDefaultsAreTicked) {
  PrefsFixture fixture;
  const WindowFacts facts;
  for (const Slot& slot : native_layout()) {
    if (!slot.verb || row(*slot.verb).kind != Kind::Check) continue;
    EXPECT_EQ(ticked(*slot.verb, fixture.prefs, facts), *slot.verb == Verb::FullResolution)
        << row(*slot.verb).native_label;
  }
  EXPECT_EQ(chosen(Verb::FrameRate, fixture.prefs), 30u);
  EXPECT_EQ(chosen(Verb::Screens, fixture.prefs), 1u);
  EXPECT_EQ(chosen(Verb::AudioQuality, fixture.prefs), 2u);  // high
}

TEST(MenuMarks, ReadTheirRulesFromThePreferences) {
  struct Case {
    Switch which;
    bool on;
    Verb verb;
    bool ticked;
  };
  const Case cases[] = {
      {Switch::MuteUnfocused, false, Verb::PlayWhenUnfocused, true},
      {Switch::MuteUnfocused, true, Verb::PlayWhenUnfocused, false},
      {Switch::FullResolution, false, Verb::FullResolution, false},
      {Switch::SwapCtrlMeta, true, Verb::SwapCtrlWindows, true},
      {Switch::AudioMono, true, Verb::Mono, true},
      {Switch::Chroma444, true, Verb::Chroma444, true},
      {Switch::ShareUsb, false, Verb::ShareUsb, false},
      {Switch::ShareUsb, true, Verb::ShareUsb, true},
  };
  for (const Case& each : cases) {
    PrefsFixture fixture;
    fixture.prefs.set_flag(each.which, each.on);
    EXPECT_EQ(ticked(each.verb, fixture.prefs, {}), each.ticked) << row(each.verb).native_label << " " << each.on;
  }
}

TEST(MenuMarks, HdrFollowsTheEnvironmentOnlyWhileUnset) {
  PrefsFixture fixture;
  EXPECT_TRUE(ticked(Verb::Hdr, fixture.prefs, {.hdr_env = true}));
  fixture.prefs.set_flag(Switch::Hdr, false);
  EXPECT_FALSE(ticked(Verb::Hdr, fixture.prefs, {.hdr_env = true}));
}

TEST(MenuMarks, FourFourFourFollowsItsVariableWhileUnset) {
  PrefsFixture fixture(prefs::MarkSettings::of(env::Settings::of({{"TAVREL_CLIENT_444", "yes"}})));
  EXPECT_TRUE(ticked(Verb::Chroma444, fixture.prefs, {}));
}

class NativeEntriesTest : public testing::Test {
 protected:
  NativeEntriesTest() {
    uint32_t id = 1;
    for (const Slot& slot : native_layout()) {
      if (!slot.verb) continue;
      if (row(*slot.verb).kind != Kind::Choice) {
        entries.add({.id = id++, .verb = *slot.verb});
        continue;
      }
      for (const uint32_t value : choice_values(*slot.verb))
        entries.add({.id = id++, .verb = *slot.verb, .value = value});
    }
  }

  uint32_t id_of(Verb verb, uint32_t value = 0) const {
    uint32_t id = 1;
    for (const Slot& slot : native_layout()) {
      if (!slot.verb) continue;
      if (row(*slot.verb).kind != Kind::Choice) {
        if (*slot.verb == verb) return id;
        ++id;
        continue;
      }
      for (const uint32_t each : choice_values(*slot.verb)) {
        if (*slot.verb == verb && each == value) return id;
        ++id;
      }
    }
    return 0;
  }

  std::vector<uint32_t> marked(const WindowFacts& facts = {}) const {
    std::vector<uint32_t> ids;
    std::vector<std::pair<uint32_t, bool>> marks{{999, true}};  // what a previous sync left is written over
    entries.marks(fixture.prefs, facts, marks);
    for (const auto& [id, mark] : marks) {
      if (mark) ids.push_back(id);
    }
    return ids;
  }

  PrefsFixture fixture;
  NativeEntries entries;
};

TEST_F(NativeEntriesTest, AClickOnACheckPassesTheOppositeOfWhatIsInForce) {
  const std::tuple<Verb, uint32_t> cases[] = {
      {Verb::FullResolution, 0},  // unset counts as on, so a click turns it off
      {Verb::Mono, 1},
      {Verb::PlayWhenUnfocused, 1},  // unset mutes when unfocused
  };
  for (const auto& [verb, value] : cases) {
    const auto action = entries.action_for(id_of(verb), fixture.prefs, {});
    ASSERT_TRUE(action) << row(verb).native_label;
    EXPECT_EQ(*action, (Action{.verb = verb, .value = value, .front = Front::Menu})) << row(verb).native_label;
  }
  EXPECT_EQ(entries.action_for(id_of(Verb::Hdr), fixture.prefs, {.hdr_env = true})->value, 0u);
  EXPECT_FALSE(entries.action_for(9999, fixture.prefs, {}));
}

TEST_F(NativeEntriesTest, EachValueGroupMarksOnlyTheValueInForce) {
  EXPECT_EQ(entries.action_for(id_of(Verb::FrameRate, 60), fixture.prefs, {})->value, 60u);
  EXPECT_THAT(marked(), testing::UnorderedElementsAre(id_of(Verb::FullResolution), id_of(Verb::FrameRate, 30),
                                                      id_of(Verb::Screens, 1), id_of(Verb::AudioQuality, 2)));
  (void)fixture.prefs.set_max_fps_flag(120);  // a cap that no entry offers
  fixture.prefs.set_audio_quality_flag(0);
  (void)fixture.prefs.set_max_monitors_flag(4);
  EXPECT_THAT(marked({.stats_overlay_on = true}),
              testing::UnorderedElementsAre(id_of(Verb::FullResolution), id_of(Verb::NetworkStats),
                                            id_of(Verb::Screens, 4), id_of(Verb::AudioQuality, 0)));
}

}  // namespace
}  // namespace tavrel::menus

#include "common/settings/settings.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::settings {
namespace {

// What a text reads as, written again; or the reader's complaint.
std::string reread(std::string_view text) {
  const auto settings = Settings::from_json(text);
  return settings ? settings->to_json() : "error: " + settings.error().message();
}

constexpr std::string_view kDefaults = R"({
  "max_fps": null,
  "mute_unfocused": null,
  "destinations": {},
  "connections": {}
})";

TEST(SettingsJson, AnEmptyObjectIsTheDefaultsAndTheyAreWrittenInSixLines) {
  EXPECT_EQ(reread("{}"), kDefaults);
  EXPECT_EQ(reread("\r\n\t {\"max_fps\": null}\n"), kDefaults);
  EXPECT_EQ(Settings{}.to_json(), kDefaults);
  EXPECT_EQ(Settings::from_json("{}"), Settings{});
}

TEST(SettingsJson, RefusesTheWholeFileForOneFault) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "EOF while parsing a value"},
      {"   ", "EOF while parsing a value"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {R"({"max_fps": 60.0})", "invalid type: floating point `60.0`, expected u32"},
      {R"({"max_fps": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"max_monitors": 65536})", "invalid value: integer `65536`, expected u16"},
      {R"({"hdr": true, "hdr": true})", "duplicate field `hdr`"},
      {R"({"destinations": null})", "invalid type: null, expected a map"},
      {R"({"connections": null})", "invalid type: null, expected a map"},
      {R"({"org_order": ["a", 1]})", "invalid type: integer `1`, expected a string"},
      {R"({"destinations": {"d": {"last_used_unix_ms": null}}})", "invalid type: null, expected u64"},
      {R"({"connections": {"c": {"id": null}}})", "invalid type: null, expected a string"},
      {"{}\n}", "trailing characters at line 2 column 1"},
      {R"({"destinations": {"d": {"placements": [{"windows": {"0": {"x": 1, "y": 2, "width": 3, "height": 4}}}]}}})",
       "missing field `display`"},
      {R"({"destinations": {"d": {"placements": [{"displays": [[2147483648, 0, 1, 1, 1000]]}]}}})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"destinations": {"d": {"placements": [{"displays": [[0, 0, 1, 1]]}]}}})",
       "invalid length 4, expected struct DisplayRect with 5 elements"},
      {R"({"destinations": {"d": {"placements": null}}})", "invalid type: null, expected a sequence"},
  };
  for (const auto& [text, error] : cases) {
    EXPECT_THAT(reread(text), testing::StartsWith("error: " + std::string(error))) << text;
  }
}

TEST(SettingsJson, ArrayFormGivesTheMembersInOrder) {
  EXPECT_EQ(Settings::from_json("[60]")->max_fps, 60u);
  // Every member's value in its place, and one more.
  std::string values = "[";
  for (int i = 0; i < 26; ++i) values += i == 17 ? "[]," : i >= 24 ? "{}," : "null,";
  EXPECT_EQ(reread(values.substr(0, values.size() - 1) + "]"), kDefaults);
  EXPECT_THAT(reread(values + "null]"), testing::StartsWith("error: trailing characters"));
  const auto placements = Settings::from_json(
      R"({"destinations": {"d": {"placements": [[[[0, 0, 800, 600, 1000]], {"1": [5, 6, 7, 8, [0, 0, 800, 600, 1000]]}]]}}})");
  ASSERT_TRUE(placements) << placements.error().message();
  const Placement& placement = placements->destinations.at("d").placements.at(0);
  EXPECT_EQ(placement.windows.at("1"), (WindowPlacement{5, 6, 7, 8, {0, 0, 800, 600, 1000}, false}));
  EXPECT_FALSE(placement.fullscreen);
}

TEST(SettingsJson, ReadsWhatFitsAndForgetsWhatItDoesNotKnow) {
  const auto settings = Settings::from_json(R"({
    "max_monitors": 65535,
    "unknown": [{"deep": [1, {"x": null}]}],
    "destinations": {"d": {"hdr": true, "x": 1}, "d": {"hdr": false}},
    "connections": {"c": {"name": "Office"}}
  }
)");
  ASSERT_TRUE(settings) << settings.error().message();
  EXPECT_EQ(settings->max_monitors, 65535);
  EXPECT_EQ(settings->destinations.at("d"), Destination{.hdr = false});
  EXPECT_EQ(settings->connections.at("c"), Connection{.name = "Office"});
  EXPECT_FALSE(settings->to_json().contains("unknown"));
}

TEST(SettingsJson, AClipboardChoiceThatCannotBeUnderstoodClosesTheClipboard) {
  const std::pair<std::string_view, std::optional<ClipboardSharing>> cases[] = {
      {R"("to_desktop")", ClipboardSharing::ToDesktop},
      {R"({"to_desktop": null})", ClipboardSharing::ToDesktop},
      {R"("from_desktop")", ClipboardSharing::FromDesktop},
      {R"("Both")", ClipboardSharing::Off},
      {"2", ClipboardSharing::Off},
      {"[\"both\"]", ClipboardSharing::Off},
      {R"({"to_desktop": true})", ClipboardSharing::Off},
      {R"({"both": null, "off": null})", ClipboardSharing::Off},
      {"null", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    const auto settings = Settings::from_json(std::format(R"({{"clipboard": {}, "hdr": true}})", value));
    ASSERT_TRUE(settings) << value;
    EXPECT_EQ(settings->clipboard, expected) << value;
    EXPECT_EQ(settings->hdr, true) << value;
  }
  EXPECT_THAT(reread(R"({"clipboard": "Both"})"), testing::HasSubstr(R"("clipboard": "off")"));
  EXPECT_FALSE(Settings::from_json(R"({"clipboard": {"both": [1,}})"));  // still JSON or nothing
}

TEST(SettingsJson, WritesSetMembersInTableOrderAndKeysInByteOrder) {
  Settings settings{.hdr = true, .org_order = {"x"}, .clipboard = ClipboardSharing::Both};
  settings.destinations["a"] = {.max_monitors = 2, .last_used_unix_ms = 7};
  settings.destinations["B"] = {};
  settings.connections["c"] = {.id = "c", .name = "Q\"\\\n"};
  EXPECT_EQ(settings.to_json(), R"({
  "max_fps": null,
  "mute_unfocused": null,
  "hdr": true,
  "org_order": [
    "x"
  ],
  "clipboard": "both",
  "destinations": {
    "B": {
      "max_fps": null,
      "mute_unfocused": null,
      "last_used_unix_ms": 0
    },
    "a": {
      "max_fps": null,
      "mute_unfocused": null,
      "max_monitors": 2,
      "last_used_unix_ms": 7
    }
  },
  "connections": {
    "c": {
      "id": "c",
      "name": "Q\"\\\n",
      "broker": "",
      "tenant": "",
      "desktop": "",
      "host_id": null,
      "last_used_unix_ms": 0
    }
  }
})");
}

TEST(SettingsJson, EveryMemberSurvivesARoundTrip) {
  Settings settings{.max_fps = 60,
                    .mute_unfocused = false,
                    .ten_bit = true,
                    .hdr = false,
                    .chroma_444 = true,
                    .reduce_color = false,
                    .fps_in_title = true,
                    .swap_ctrl_meta = false,
                    .throttle_unfocused = true,
                    .full_resolution = false,
                    .audio_quality = "max",
                    .audio_mono = true,
                    .start_fullscreen = false,
                    .keep_sign_in = true,
                    .orgs_collapsed = false,
                    .last_org = "",
                    .open_last_org = true,
                    .org_order = {"b", "a"},
                    .pen_as_mouse = false,
                    .share_usb = true,
                    .max_monitors = 4,
                    .codec = "av1",
                    .download_folder = "D:\\in",
                    .clipboard = ClipboardSharing::FromDesktop};
  const DisplayRect display{-1920, -8, 1920, 1080, 1250};
  settings.destinations[""] = {.max_fps = 30,
                               .audio_quality = "low",
                               .placements = {{{display}, {{"0", {-5, 3, 800, 600, display, true}}}, true, 9}},
                               .codec = "vp8",
                               .last_used_unix_ms = UINT64_MAX};
  settings.connections["k"] = {"k", "n", "b:1", "t", "d", "p", "a", "h", 5};
  EXPECT_EQ(Settings::from_json(settings.to_json()), settings);
  EXPECT_FALSE(settings.to_json().ends_with('\n'));
}

}  // namespace
}  // namespace tavrel::settings

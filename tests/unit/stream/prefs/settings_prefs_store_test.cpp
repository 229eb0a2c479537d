#include "common/base/text.hpp"
#include "common/settings/settings_file.hpp"
#include "stream/prefs/settings_prefs_store.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::prefs {
namespace {

// The person's settings file in a folder of the test's own.
struct Fixture {
  test::TempFolder roaming;
  test::ScopedVariable appdata{"APPDATA", path_text(roaming.path())};
  test::ScopedVariable hdr{"TAVREL_HDR", std::nullopt};
  test::ScopedVariable chroma{"TAVREL_CLIENT_444", std::nullopt};
  SettingsPrefsStore store;

  void write(std::string_view json) const {
    ASSERT_EQ(test::outcome(create_folders(roaming / "tavrel")), "ok");
    ASSERT_EQ(test::outcome(write_file(roaming / "tavrel" / "client.json", bytes_of(json))), "ok");
  }
};

TEST(SettingsPrefsStore, SavesUnderTheDestinationOrAsThePersonsOwnValue) {
  Fixture f;
  EXPECT_EQ(test::outcome(f.store.save(std::nullopt, {"hdr", true}, UnixMs(5))), "ok");
  EXPECT_EQ(test::outcome(f.store.save("desk-1", {"max_fps", 60u}, UnixMs(7))), "ok");
  EXPECT_EQ(test::outcome(f.store.save("desk-1", {"audio_quality", std::string("high")}, UnixMs(8))), "ok");
  EXPECT_EQ(test::outcome(f.store.save("desk-1", {"max_monitors", 2u}, UnixMs(9))), "ok");
  EXPECT_EQ(test::outcome(f.store.touch("desk-2", UnixMs(11))), "ok");

  const settings::Settings saved = settings::load();
  EXPECT_EQ(saved.hdr, true);
  EXPECT_EQ(saved.max_fps, std::nullopt);
  const settings::Destination& desk = saved.destinations.at("desk-1");
  EXPECT_EQ(desk.max_fps, 60u);
  EXPECT_EQ(desk.audio_quality, "high");
  EXPECT_EQ(desk.max_monitors, 2);
  EXPECT_EQ(desk.hdr, std::nullopt);
  EXPECT_EQ(desk.last_used_unix_ms, 9u);
  EXPECT_EQ(saved.destinations.at("desk-2").last_used_unix_ms, 11u);
}

TEST(SettingsPrefsStore, ReadsTheDestinationsOwnValueBeforeThePersons) {
  Fixture f;
  f.write(R"({"max_fps": 30, "hdr": false, "max_monitors": 3, "codec": "vp8",
              "destinations": {"desk-1": {"max_fps": 90, "hdr": true, "max_monitors": 2, "last_used_unix_ms": 1}}})");
  const SavedPrefs desk = f.store.saved_for("desk-1");
  EXPECT_EQ(desk.max_fps, 90u);
  EXPECT_EQ(desk.switches[static_cast<size_t>(Switch::Hdr)], true);
  EXPECT_EQ(desk.max_monitors, 2u);
  EXPECT_EQ(desk.max_monitors_origin, SavedPrefs::Origin::Destination);
  EXPECT_EQ(desk.codec, "vp8");

  const SavedPrefs other = f.store.saved_for("desk-2");
  EXPECT_EQ(other.max_fps, 30u);
  EXPECT_EQ(other.switches[static_cast<size_t>(Switch::Hdr)], false);
  EXPECT_EQ(other.max_monitors_origin, SavedPrefs::Origin::Person);
  EXPECT_EQ(other.switches[static_cast<size_t>(Switch::ShareUsb)], std::nullopt);
}

TEST(SettingsPrefsStore, ASessionStartAppliesWhatWasSavedAndStampsTheDestination) {
  Fixture f;
  f.write(R"({"max_monitors": 2, "audio_quality": " HIGH ",
              "destinations": {"desk-1": {"max_fps": 500, "chroma_444": true, "last_used_unix_ms": 1}}})");
  const test::CapturedLog log;
  ViewerPrefs prefs;
  CodecChoice codecs;
  prefs.apply_saved("desk-1", f.store, codecs, [](VideoCodec) { return std::vector<CodecSupport>{}; }, UnixMs(1234));

  EXPECT_EQ(prefs.max_fps(), 0u);
  EXPECT_EQ(
      log.count("ignoring an out-of-range saved frame-rate cap error=\"--max-fps 500 is out of range (1..=240)\""), 1u);
  EXPECT_EQ(prefs.max_monitors(), 2u);
  EXPECT_EQ(log.count("screens=2 source=this installation's setting"), 1u);
  EXPECT_EQ(prefs.audio_quality(), 3u);
  EXPECT_EQ(prefs.get(Switch::Chroma444), TriState::On);
  EXPECT_EQ(settings::load().destinations.at("desk-1").last_used_unix_ms, 1234u);
}

TEST(SettingsPrefsStore, ASaveThatCannotBeWrittenFails) {
  Fixture f;
  // A file where the settings folder should be.
  ASSERT_EQ(test::outcome(write_file(f.roaming / "tavrel", bytes_of("not a folder"))), "ok");
  EXPECT_NE(test::outcome(f.store.save("desk-1", {"ten_bit", true}, UnixMs(1))), "ok");
  EXPECT_NE(test::outcome(f.store.touch("desk-1", UnixMs(1))), "ok");

  const test::ScopedVariable no_appdata("APPDATA", std::nullopt);
  EXPECT_EQ(test::outcome(f.store.save(std::nullopt, {"ten_bit", true}, UnixMs(1))),
            "no per-user configuration directory");
}

}  // namespace
}  // namespace tavrel::prefs

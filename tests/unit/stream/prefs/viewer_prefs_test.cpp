#include <map>

#include "stream/prefs/viewer_prefs.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::prefs {
namespace {

// The settings file as the preferences see it, and every save asked of it.
class FakeStore : public PrefsStore {
 public:
  SavedPrefs saved;
  std::vector<std::string> saves;  // "destination key=value"
  std::vector<std::string> touched;
  bool broken = false;

  SavedPrefs saved_for(std::string_view) override { return saved; }

  Result<> save(const std::optional<std::string>& destination, const SavedPref& pref, UnixMs now) override {
    if (broken) return fail("the settings file is locked");
    const std::string value = std::visit([](const auto& held) { return std::format("{}", held); }, pref.value);
    saves.push_back(std::format("{} {}={} at {}", destination.value_or("(person)"), pref.key, value, now.ms()));
    return {};
  }

  Result<> touch(std::string_view destination, UnixMs now) override {
    touched.push_back(std::format("{} at {}", destination, now.ms()));
    return {};
  }
};

struct Fixture {
  explicit Fixture(std::initializer_list<std::pair<std::string_view, std::string_view>> settings = {})
      : prefs(MarkSettings::of(env::Settings::of(settings))) {}

  ViewerPrefs prefs;
  FakeStore store;
  CodecChoice codecs;

  void start_session(std::string_view destination = "desk-1") {
    prefs.apply_saved(destination, store, codecs, [](VideoCodec) { return software(); }, UnixMs(1000));
  }

  static std::vector<CodecSupport> software() {
    return {{VideoCodec::Vp8, CodecTier::Software},
            {VideoCodec::Av1, CodecTier::Software},
            {VideoCodec::Mjpeg, CodecTier::Software}};
  }
};

TEST(ViewerPrefs, FlagSettersStoreOnlyNumbersInRange) {
  const std::tuple<uint32_t, uint32_t, std::optional<std::string>> fps_cases[] = {
      {1, 1, std::nullopt},
      {240, 240, std::nullopt},
      {0, 0, "--max-fps 0 is out of range (1..=240)"},
      {241, 0, "--max-fps 241 is out of range (1..=240)"},
  };
  for (const auto& [asked, held, refusal] : fps_cases) {
    Fixture f;
    EXPECT_EQ(f.prefs.set_max_fps_flag(asked), refusal);
    EXPECT_EQ(f.prefs.max_fps(), held) << asked;
  }
  const std::tuple<uint32_t, uint32_t, std::optional<std::string>> monitor_cases[] = {
      {4, 4, std::nullopt},
      {0, 0, "--max-monitors 0 is out of range (1..=4)"},
      {5, 0, "--max-monitors 5 is out of range (1..=4)"},
  };
  for (const auto& [asked, held, refusal] : monitor_cases) {
    Fixture f;
    EXPECT_EQ(f.prefs.set_max_monitors_flag(asked), refusal);
    EXPECT_EQ(f.prefs.max_monitors(), held) << asked;
  }
}

TEST(ViewerPrefs, UnsetValuesReadAsTheirDefaults) {
  Fixture f;
  EXPECT_EQ(f.prefs.effective_max_fps(), 30u);
  EXPECT_EQ(f.prefs.effective_max_monitors(), 1u);
  EXPECT_EQ(f.prefs.present_mode(), PresentMode::Vsync);
  EXPECT_TRUE(f.prefs.is_on(Switch::MuteUnfocused));
  EXPECT_TRUE(f.prefs.is_on(Switch::FullResolution));
  EXPECT_TRUE(f.prefs.is_on(Switch::ShareUsb));
  EXPECT_FALSE(f.prefs.is_on(Switch::TenBit));
  f.prefs.set_flag(Switch::MuteUnfocused, false);
  EXPECT_EQ(f.prefs.get(Switch::MuteUnfocused), TriState::Off);
  EXPECT_FALSE(f.prefs.is_on(Switch::MuteUnfocused));
}

TEST(ViewerPrefs, WordsAreReadWhateverTheirCaseAndSpacing) {
  EXPECT_EQ(audio_quality_from_name(" HIGH "), 2);
  EXPECT_EQ(audio_quality_from_name("max"), 3);
  EXPECT_EQ(audio_quality_from_name("Ultra"), std::nullopt);
  EXPECT_EQ(parse_codec_name(" H265\n"), VideoCodec::Hevc);
  EXPECT_EQ(parse_codec_name("JPEG"), VideoCodec::Mjpeg);
  EXPECT_EQ(parse_codec_name("qoi"), std::nullopt);
  EXPECT_EQ(parse_codec_name(""), std::nullopt);
}

TEST(CodecChoice, RefusesWhatThisComputerCannotDecode) {
  CodecChoice codecs;
  const std::string gap(14, ' ');
  EXPECT_EQ(codecs.set_forced_codec(VideoCodec::H264, Fixture::software()),
            "this client cannot decode H264 (it can decode [Vp8, Av1, Mjpeg]) -- forcing it would" + gap +
                "advertise a capability this client does not have, and the host would then encode" + gap +
                "frames nothing here can display");
  EXPECT_EQ(codecs.forced(), std::nullopt);
  EXPECT_EQ(codecs.set_forced_codec(VideoCodec::Rle, {}), std::nullopt);  // a test codec, always decodable
  EXPECT_EQ(codecs.forced(), VideoCodec::Rle);
  EXPECT_EQ(check_decodable(VideoCodec::Av1, Fixture::software()),
            (CodecSupport{VideoCodec::Av1, CodecTier::Software}));
}

TEST(ViewerPrefs, AnOptionOrVariableOutranksWhatWasSaved) {
  Fixture f({{"TAVREL_CLIENT_444", "off"}});
  ASSERT_EQ(f.prefs.set_max_fps_flag(60), std::nullopt);
  f.prefs.set_flag(Switch::StartFullscreen, false);
  f.prefs.note_fps_flag();
  f.store.saved.max_fps = 30;
  f.store.saved.switches[static_cast<size_t>(Switch::Chroma444)] = true;
  f.store.saved.switches[static_cast<size_t>(Switch::StartFullscreen)] = true;
  f.store.saved.switches[static_cast<size_t>(Switch::PenAsMouse)] = true;
  f.start_session();
  EXPECT_EQ(f.prefs.max_fps(), 60u);
  EXPECT_EQ(f.prefs.get(Switch::Chroma444), TriState::Unset);
  EXPECT_FALSE(f.prefs.chroma_444_wanted());
  EXPECT_EQ(f.prefs.get(Switch::StartFullscreen), TriState::Off);
  EXPECT_EQ(f.prefs.get(Switch::PenAsMouse), TriState::On);  // nothing had chosen this one
}

TEST(ViewerPrefs, SavedValuesOutOfRangeOrUnknownAreSkipped) {
  test::CapturedLog log;
  Fixture f;
  f.store.saved.max_fps = 500;
  f.store.saved.max_monitors = 9;
  f.store.saved.max_monitors_origin = SavedPrefs::Origin::Destination;
  f.store.saved.audio_quality = "Ultra";
  f.store.saved.codec = "AUTO";
  f.start_session();
  EXPECT_EQ(f.prefs.max_fps(), 0u);
  EXPECT_EQ(f.prefs.max_monitors(), 0u);
  EXPECT_EQ(f.prefs.audio_quality(), 0u);
  EXPECT_EQ(
      log.count("ignoring an out-of-range saved frame-rate cap error=\"--max-fps 500 is out of range (1..=240)\""), 1u);
  EXPECT_EQ(log.count("ignoring an out-of-range saved screen count error=\"--max-monitors 9 is out of range (1..=4)\""),
            1u);
  EXPECT_EQ(log.count("the remembered codec name is not recognized; negotiating instead host=desk-1 codec=AUTO"), 1u);
  EXPECT_EQ(log.count("Ultra"), 0u);
}

TEST(ViewerPrefs, SaysWhereTheScreenCountCameFrom) {
  const std::tuple<std::optional<uint32_t>, SavedPrefs::Origin, bool, std::string_view> cases[] = {
      {std::nullopt, SavedPrefs::Origin::None, false, "screens=1 source=the built-in default"},
      {2, SavedPrefs::Origin::Person, false, "screens=2 source=this installation's setting"},
      {3, SavedPrefs::Origin::Destination, false, "screens=3 source=remembered for this machine"},
      {3, SavedPrefs::Origin::Destination, true, "screens=4 source=a flag or the environment"},
  };
  for (const auto& [saved, origin, flag, expected] : cases) {
    test::CapturedLog log;
    Fixture f;
    if (flag) {
      ASSERT_EQ(f.prefs.set_max_monitors_flag(4), std::nullopt);
    }
    f.store.saved.max_monitors = saved;
    f.store.saved.max_monitors_origin = origin;
    f.start_session();
    EXPECT_EQ(log.count(expected), 1u) << log.text();
  }
}

TEST(ViewerPrefs, RemembersACodecOnlyWhenThisComputerDecodesIt) {
  const std::tuple<std::optional<std::string>, std::optional<VideoCodec>, std::string_view> cases[] = {
      {" auto ", std::nullopt, ""},
      {"   ", std::nullopt, ""},
      {"vp8", VideoCodec::Vp8, "client: codec pinned for this machine host=desk-1 codec=vp8"},
      {"hevc", VideoCodec::Av1, "the remembered codec is not one this client can decode; negotiating instead"},
  };
  for (const auto& [saved, pinned, said] : cases) {
    test::CapturedLog log;
    Fixture f;
    ASSERT_EQ(f.codecs.set_codec_preference(VideoCodec::Av1, Fixture::software()), std::nullopt);
    f.store.saved.codec = saved;
    f.start_session();
    EXPECT_EQ(f.codecs.remembered(), pinned) << *saved;
    if (!said.empty()) {
      EXPECT_EQ(log.count(said), 1u) << log.text();
    }
  }
}

TEST(ViewerPrefs, TheFirstSessionStartKeepsTheDestination) {
  Fixture f;
  f.store.saved.audio_quality = " HIGH ";
  f.store.saved.switches[static_cast<size_t>(Switch::ShareUsb)] = false;
  f.prefs.set(Switch::AudioMono, true, f.store, UnixMs(5));  // before any session: the person's own value
  f.start_session("desk-1");
  EXPECT_EQ(f.prefs.audio_quality(), 3u);
  EXPECT_EQ(f.prefs.get(Switch::ShareUsb), TriState::Off);

  f.store.saved.switches[static_cast<size_t>(Switch::ShareUsb)] = true;
  f.start_session("desk-2");
  EXPECT_EQ(f.prefs.get(Switch::ShareUsb), TriState::On);  // read from the second destination
  f.prefs.set(Switch::Hdr, true, f.store, UnixMs(7));
  f.prefs.set_audio_quality(0, f.store, UnixMs(8));
  EXPECT_EQ(f.prefs.destination(), "desk-1");
  EXPECT_THAT(f.store.saves, testing::ElementsAre("(person) audio_mono=true at 5", "desk-1 hdr=true at 7",
                                                  "desk-1 audio_quality=low at 8"));
  EXPECT_THAT(f.store.touched, testing::ElementsAre("desk-1 at 1000"));
}

TEST(ViewerPrefs, AChoiceStaysInForceWhenItCannotBeSaved) {
  test::CapturedLog log;
  Fixture f;
  f.store.broken = true;
  f.prefs.set(Switch::PenAsMouse, true, f.store, UnixMs(1));
  EXPECT_EQ(f.prefs.set_max_fps(60, f.store, UnixMs(1)), std::nullopt);
  EXPECT_EQ(f.prefs.set_max_monitors(5, f.store, UnixMs(1)), "--max-monitors 5 is out of range (1..=4)");
  EXPECT_EQ(f.prefs.get(Switch::PenAsMouse), TriState::On);
  EXPECT_EQ(f.prefs.max_fps(), 60u);
  EXPECT_EQ(log.count("the pen-as-mouse choice applies now but could not be saved error=the settings file is locked"),
            1u);
  EXPECT_EQ(log.count("the frame-rate choice applies now but could not be saved"), 1u);
  EXPECT_EQ(log.count("screen-count"), 0u);
}

TEST(ViewerPrefs, AnyHdrValueInTheEnvironmentPinsTheChoice) {
  Fixture pinned({{"TAVREL_HDR", ""}});
  pinned.store.saved.switches[static_cast<size_t>(Switch::Hdr)] = true;
  pinned.start_session();
  EXPECT_EQ(pinned.prefs.get(Switch::Hdr), TriState::Unset) << "the saved choice replaced the environment's";

  // Fixed at the first session start: what was saved applies from the next one.
  Fixture later;
  later.start_session();
  later.store.saved.switches[static_cast<size_t>(Switch::Hdr)] = true;
  later.start_session();
  EXPECT_EQ(later.prefs.get(Switch::Hdr), TriState::On);
}

}  // namespace
}  // namespace tavrel::prefs

#include "common/settings/destination_preferences.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::settings {
namespace {

Settings with_destinations(size_t count, uint64_t first_stamp = 1000) {
  Settings settings;
  for (size_t i = 0; i < count; ++i)
    settings.destinations[std::format("d{:03}", i)].last_used_unix_ms = first_stamp + i;
  return settings;
}

TEST(DestinationPreferences, ADestinationsOwnValueWinsWhereItIsSet) {
  Settings settings{.hdr = true, .max_monitors = 2};
  settings.destinations["known"] = {.hdr = false, .codec = "vp8"};
  EXPECT_EQ(preference_for(settings, pref::hdr, "known"), false);
  EXPECT_EQ(preference_for(settings, pref::max_monitors, "known"), 2);
  EXPECT_EQ(preference_for(settings, pref::hdr, "unknown"), true);
  EXPECT_EQ(preference_for(settings, pref::codec, "known"), "vp8");
  EXPECT_EQ(preference_for(settings, pref::codec, "unknown"), std::nullopt);
  EXPECT_EQ(preference_for(settings, pref::hdr, "Known"), true);  // keys are exact
}

TEST(DestinationPreferences, WithoutADestinationOnlyThePersonsValueChanges) {
  Settings settings = with_destinations(150);
  const auto destinations = settings.destinations;
  set_destination_pref(settings, pref::max_fps, std::nullopt, 30u, UnixMs(99'999));
  EXPECT_EQ(settings.max_fps, 30u);
  EXPECT_EQ(settings.destinations, destinations);
}

TEST(DestinationPreferences, ASetterCreatesTheEntryWithItsValueAndStamp) {
  Settings settings{.audio_quality = "high"};
  set_destination_pref(settings, pref::audio_quality, "new", AudioQuality::Standard, UnixMs(1234));
  EXPECT_EQ(settings.destinations.at("new"), (Destination{.audio_quality = "standard", .last_used_unix_ms = 1234}));
  EXPECT_EQ(preference_for(settings, pref::audio_quality, "new"), "standard");
  EXPECT_EQ(settings.audio_quality, "high");
}

TEST(DestinationPreferences, KeepsTheHundredMostRecentlyUsed) {
  Settings hundred = with_destinations(100);
  set_destination_pref(hundred, pref::share_usb, "newest", true, UnixMs(5000));
  EXPECT_EQ(hundred.destinations.size(), 100u);
  EXPECT_FALSE(hundred.destinations.contains("d000"));
  EXPECT_TRUE(hundred.destinations.contains("newest"));

  // Of two with the oldest stamp, the key first in byte order goes; a prefix comes before the longer key.
  Settings tied = with_destinations(99);
  tied.destinations["d"].last_used_unix_ms = 1000;
  touch_destination(tied, "d000", UnixMs(1000));
  touch_destination(tied, "x", UnixMs(6000));
  EXPECT_EQ(tied.destinations.size(), 100u);
  EXPECT_FALSE(tied.destinations.contains("d"));
  EXPECT_TRUE(tied.destinations.contains("d000"));

  Settings edited = with_destinations(150);
  touch_destination(edited, "d149", UnixMs(9000));
  EXPECT_EQ(edited.destinations.size(), 100u);
  EXPECT_TRUE(edited.destinations.contains("d050"));
  EXPECT_FALSE(edited.destinations.contains("d049"));
}

}  // namespace
}  // namespace tavrel::settings

#include <gmock/gmock.h>

#include "common/win/key_filter.hpp"

namespace tavrel::win {
namespace {

constexpr PhysicalKey kA{0x1E};
constexpr PhysicalKey kLeftControl{PhysicalKey::kLeftControl};
constexpr PhysicalKey kRightAlt{PhysicalKey::kRightAlt};
constexpr PhysicalKey kPrintScreen{PhysicalKey::kPrintScreen};

KeyMessage down(PhysicalKey key, uint32_t time_ms = 100) { return {key, true, time_ms}; }
KeyMessage up(PhysicalKey key, uint32_t time_ms = 200) { return {key, false, time_ms}; }
KeyEvent pressed(PhysicalKey key, bool repeat = false) { return {key, true, repeat}; }
KeyEvent released(PhysicalKey key) { return {key, false, false}; }

using testing::ElementsAre;
using testing::IsEmpty;

TEST(KeyFilter, PassesPressesRepeatsAndReleases) {
  KeyFilter filter;
  EXPECT_THAT(filter.on_key(down(kA), {}), ElementsAre(pressed(kA)));
  EXPECT_THAT(filter.on_key(down(kA, 130), {}), ElementsAre(pressed(kA, true)));
  EXPECT_THAT(filter.on_key(up(kA), {}), ElementsAre(released(kA)));
  EXPECT_FALSE(filter.held(kA));
}

TEST(KeyFilter, DropsTheControlThatAltGrInvents) {
  KeyFilter filter;
  // Windows stamps its left Ctrl with the right Alt's time and queues them together.
  EXPECT_THAT(filter.on_key(down(kLeftControl, 500), down(kRightAlt, 500)), IsEmpty());
  EXPECT_THAT(filter.on_key(down(kRightAlt, 500), {}), ElementsAre(pressed(kRightAlt)));
  EXPECT_THAT(filter.on_key(up(kLeftControl, 600), up(kRightAlt, 600)), IsEmpty());
  EXPECT_THAT(filter.on_key(up(kRightAlt, 600), {}), ElementsAre(released(kRightAlt)));
}

TEST(KeyFilter, KeepsARealControlBeforeRightAlt) {
  KeyFilter filter;
  // Ctrl held, then AltGr a moment later: the person pressed both.
  EXPECT_THAT(filter.on_key(down(kLeftControl, 500), down(kRightAlt, 640)), ElementsAre(pressed(kLeftControl)));
  EXPECT_THAT(filter.on_key(down(kLeftControl, 500), {}), ElementsAre(pressed(kLeftControl, true)));
  EXPECT_THAT(filter.on_key(up(kLeftControl), {}), ElementsAre(released(kLeftControl)));
}

TEST(KeyFilter, GivesPrintScreenItsPress) {
  KeyFilter filter;
  EXPECT_THAT(filter.on_key(up(kPrintScreen), {}), ElementsAre(pressed(kPrintScreen), released(kPrintScreen)));
  // Where the press does arrive, nothing is doubled.
  EXPECT_THAT(filter.on_key(down(kPrintScreen), {}), ElementsAre(pressed(kPrintScreen)));
  EXPECT_THAT(filter.on_key(up(kPrintScreen), {}), ElementsAre(released(kPrintScreen)));
}

TEST(KeyFilter, DropsTheReleaseOfAKeyPressedElsewhere) {
  KeyFilter filter;
  EXPECT_THAT(filter.on_key(up(kA), {}), IsEmpty());
}

TEST(KeyFilter, ReleasesEveryHeldKeyWhenFocusGoes) {
  KeyFilter filter;
  (void)filter.on_key(down(kLeftControl), {});
  (void)filter.on_key(down(kA), {});
  EXPECT_THAT(filter.on_focus_lost(), ElementsAre(released(kLeftControl), released(kA)));
  EXPECT_THAT(filter.on_focus_lost(), IsEmpty());
  // The releases that then reach the window are not sent a second time.
  EXPECT_THAT(filter.on_key(up(kA), {}), IsEmpty());
}

}  // namespace
}  // namespace tavrel::win

#include <gtest/gtest.h>

#include "playback/present/surface_choice.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::present {
namespace {

using std::chrono::milliseconds;
using video::StreamColour;

constexpr StreamColour kHdr10{.primaries = 9, .transfer = 16, .matrix = 9};
constexpr StreamColour kSdr{.primaries = 1, .transfer = 1, .matrix = 1};
const Instant kStart{};

// Counts the display readings that the matcher makes.
struct Display {
  DisplayDescription description;
  int reads = 0;
  DisplayDescription operator()() {
    ++reads;
    return description;
  }
};

TEST(DisplayHdr, FirstRuleThatApplies) {
  struct Case {
    DisplayDescription display;
    DisplayHdr expected;
  };
  for (const Case& c : {
           Case{{.peak_nits = 1000, .sdr_white_nits = 80, .hdr_colour_space = false}, DisplayHdr::Sdr},
           Case{{.hdr_colour_space = true}, DisplayHdr::Hdr},
           Case{{.peak_nits = 1000, .sdr_white_nits = 200}, DisplayHdr::Hdr},
           Case{{.peak_nits = 300, .sdr_white_nits = 200}, DisplayHdr::Sdr},
           Case{{.peak_nits = NAN, .sdr_white_nits = 200}, DisplayHdr::Sdr},
           Case{{.peak_nits = 1000}, DisplayHdr::Unknown},
           Case{{}, DisplayHdr::Unknown},
       }) {
    EXPECT_EQ(display_hdr(c.display), c.expected);
  }
}

TEST(SurfaceFormats, TenBitUnlessTheSettingSaysZero) {
  const SurfaceFormat ten_first[] = {SurfaceFormat::Rgb10a2Unorm, SurfaceFormat::Bgra8Unorm,
                                     SurfaceFormat::Bgra8UnormSrgb};
  EXPECT_EQ(choose_sdr_format(ten_first, surface_ten_bit_wanted("0")), SurfaceFormat::Bgra8UnormSrgb);
  for (const std::optional<std::string>& setting : {std::optional<std::string>{}, {"00"}, {"false"}, {""}, {" 0"}}) {
    EXPECT_EQ(choose_sdr_format(ten_first, surface_ten_bit_wanted(setting)), SurfaceFormat::Rgb10a2Unorm);
  }
  const SurfaceFormat plain[] = {SurfaceFormat::Bgra8Unorm};
  EXPECT_EQ(choose_sdr_format(plain, true), SurfaceFormat::Bgra8Unorm);
}

TEST(HdrChoice, PreferenceThenOverride) {
  using prefs::TriState;
  EXPECT_EQ(effective_hdr_choice(TriState::On, false), HdrChoice::On);
  EXPECT_EQ(effective_hdr_choice(TriState::Off, true), HdrChoice::Automatic);  // the override has no say
  EXPECT_EQ(effective_hdr_choice(TriState::Unset, true), HdrChoice::On);
  EXPECT_EQ(effective_hdr_choice(TriState::Unset, false), HdrChoice::Off);
  EXPECT_EQ(effective_hdr_choice(TriState::Unset, std::nullopt), HdrChoice::Automatic);

  EXPECT_FALSE(asks_for_hdr10(true, HdrChoice::Automatic, DisplayHdr::Unknown));
  EXPECT_TRUE(asks_for_hdr10(true, HdrChoice::Automatic, DisplayHdr::Hdr));
  EXPECT_TRUE(asks_for_hdr10(true, HdrChoice::On, DisplayHdr::Sdr));
  EXPECT_FALSE(asks_for_hdr10(false, HdrChoice::On, DisplayHdr::Hdr));
}

TEST(SurfaceMatcher, TargetByColourCapabilityChoiceAndDisplay) {
  struct Case {
    std::optional<StreamColour> colour;
    bool pq_capable;
    HdrChoice choice;
    DisplayDescription display;
    bool pq;
  };
  const DisplayDescription sdr_display{.hdr_colour_space = false};
  const DisplayDescription hdr_display{.hdr_colour_space = true};
  for (const Case& c : {
           Case{kSdr, true, HdrChoice::On, hdr_display, false},
           Case{StreamColour{.primaries = 9, .transfer = 18, .matrix = 9}, true, HdrChoice::On, hdr_display, false},
           Case{kHdr10, false, HdrChoice::On, hdr_display, false},
           Case{kHdr10, true, HdrChoice::Off, hdr_display, false}, Case{kHdr10, true, HdrChoice::On, sdr_display, true},
           Case{kHdr10, true, HdrChoice::Automatic, sdr_display, false},
           Case{kHdr10, true, HdrChoice::Automatic, hdr_display, true},
           Case{kHdr10, true, HdrChoice::Automatic, {}, true},  // an unknown display may show it
       }) {
    SurfaceMatcher matcher(SurfaceFormat::Bgra8UnormSrgb, c.pq_capable);
    Display display{c.display};
    const auto target = matcher.match(kStart, c.colour, c.choice, display);
    EXPECT_EQ(target.has_value(), c.pq);
    if (target) {
      EXPECT_EQ(*target, SurfaceChoice::pq(203));
    }
  }
}

TEST(SurfaceMatcher, ReadsTheDisplayOnlyOnAChangeOrThePqRecheck) {
  SurfaceMatcher matcher(SurfaceFormat::Rgb10a2Unorm, true);
  Display display{{.peak_nits = 1000, .sdr_white_nits = 10}};  // an implausible white level: 203

  EXPECT_EQ(matcher.match(kStart, std::nullopt, HdrChoice::Automatic, display), std::nullopt);
  EXPECT_EQ(display.reads, 0);  // nothing described before or now

  const auto pq = matcher.match(kStart, kHdr10, HdrChoice::Automatic, display);
  ASSERT_EQ(pq, SurfaceChoice::pq(203));
  matcher.switched(*pq);
  EXPECT_EQ(display.reads, 1);

  // The same colour every frame: one reading each 2 seconds; a white level within 2 nits changes nothing.
  display.description.sdr_white_nits = 204.5f;
  EXPECT_EQ(matcher.match(kStart + milliseconds(1999), kHdr10, HdrChoice::Automatic, display), std::nullopt);
  EXPECT_EQ(display.reads, 1);
  EXPECT_EQ(matcher.match(kStart + milliseconds(2000), kHdr10, HdrChoice::Automatic, display), std::nullopt);
  EXPECT_EQ(display.reads, 2);
  display.description.sdr_white_nits = 206;
  EXPECT_EQ(matcher.match(kStart + milliseconds(4000), kHdr10, HdrChoice::Automatic, display), SurfaceChoice::pq(206));

  // Turned off while in PQ: the next recheck gives the SDR surface back.
  EXPECT_EQ(matcher.match(kStart + milliseconds(6000), kHdr10, HdrChoice::Off, display),
            SurfaceChoice::sdr(SurfaceFormat::Rgb10a2Unorm));
}

TEST(SurfaceMatcher, TurningHdrOnInSdrWaitsForTheNextColourChange) {
  SurfaceMatcher matcher(SurfaceFormat::Bgra8UnormSrgb, true);
  Display display{{.hdr_colour_space = true}};
  EXPECT_EQ(matcher.match(kStart, kHdr10, HdrChoice::Off, display), std::nullopt);
  EXPECT_EQ(matcher.match(kStart + std::chrono::seconds(5), kHdr10, HdrChoice::On, display), std::nullopt);
  EXPECT_EQ(display.reads, 1);  // no recheck is due in SDR
}

TEST(SurfaceMatcher, EachPresenterKeepsItsOwnStreamsColour) {
  // Two windows, one per monitor: an SDR stream on one does not take the other's PQ surface away.
  SurfaceMatcher first(SurfaceFormat::Bgra8UnormSrgb, true);
  SurfaceMatcher second(SurfaceFormat::Bgra8UnormSrgb, true);
  Display display{{.hdr_colour_space = true}};
  first.switched(*first.match(kStart, kHdr10, HdrChoice::Automatic, display));
  EXPECT_EQ(second.match(kStart, kSdr, HdrChoice::Automatic, display), std::nullopt);
  EXPECT_EQ(first.match(kStart + milliseconds(10), kHdr10, HdrChoice::Automatic, display), std::nullopt);
  EXPECT_TRUE(first.current().encoding.is_pq());
}

TEST(ColourSlot, UnpacksWhatTheDecoderPacked) {
  EXPECT_EQ(unpack_colour(video::pack_colour(std::nullopt)), std::nullopt);
  const StreamColour full{.primaries = 6, .transfer = 6, .matrix = 5, .full_range = true};
  EXPECT_EQ(unpack_colour(video::pack_colour(full)), full);
  EXPECT_EQ(unpack_colour(video::pack_colour(kHdr10)), kHdr10);
}

}  // namespace
}  // namespace tavrel::present

#include <gmock/gmock.h>

#include <cmath>
#include <map>

#include "unit/viewer/input/host_record.hpp"
#include "viewer/input/pointer.hpp"

namespace tavrel::input {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const ViewSizes kLetterboxed{1920, 1080, 1280, 800};  // the picture is 0,40 1280x720
const Instant kStart{};

std::vector<std::string> text_of(const std::optional<wire::InputEvent>& event) {
  return event ? std::vector{event_text(*event)} : std::vector<std::string>{};
}

TEST(Pointer, SendsSessionWindowPositionsOnTheHostsScale) {
  Pointer pointer;
  EXPECT_THAT(text_of(pointer.on_session_move({0, 40}, kLetterboxed, kStart)), ElementsAre("at 0,0 on 0"));
  EXPECT_THAT(text_of(pointer.on_session_move({1279, 759}, kLetterboxed, kStart + 1ms)),
              ElementsAre("at 65535,65535 on 0"));
  EXPECT_EQ(pointer.last_pointer(), (WindowPoint{1279, 759}));
  EXPECT_EQ(pointer.sent_pointers().entries().size(), 2u);

  pointer.on_session_left();
  EXPECT_EQ(pointer.last_pointer(), std::nullopt);

  // Before the first frame there is no presenter: the position is only noted.
  Pointer early;
  EXPECT_THAT(text_of(early.on_session_move({10, 10}, std::nullopt, kStart)), IsEmpty());
  EXPECT_EQ(early.last_pointer(), (WindowPoint{10, 10}));
}

TEST(Pointer, AdditionalWindowsSendTheirMonitorAndKeepNoEcho) {
  Pointer pointer;
  EXPECT_THAT(text_of(pointer.on_extra_move({1279, 40}, kLetterboxed, 2)), ElementsAre("at 65535,0 on 2"));
  EXPECT_TRUE(pointer.sent_pointers().entries().empty());
  EXPECT_EQ(pointer.stats().at(2).samples, 1u);
  EXPECT_EQ(pointer.last_pointer(), std::nullopt);
}

TEST(Pointer, SwallowsTheMoveThatAWarpCausesOnce) {
  Pointer pointer;
  pointer.expect_warp({100, 100});
  EXPECT_THAT(text_of(pointer.on_session_move({102, 98}, kLetterboxed, kStart)), IsEmpty());
  EXPECT_TRUE(pointer.on_session_move({102, 98}, kLetterboxed, kStart).has_value());  // the same place, sent
  EXPECT_EQ(pointer.warps_swallowed(), 1u);

  pointer.expect_warp({100, 100});
  EXPECT_THAT(text_of(pointer.on_session_move({103, 100}, kLetterboxed, kStart)), testing::SizeIs(1));
  EXPECT_THAT(text_of(pointer.on_session_move({100, 100}, kLetterboxed, kStart)), testing::SizeIs(1));
  EXPECT_EQ(pointer.warps_swallowed(), 1u);
}

TEST(Pointer, ButtonsAndTheWheelCarryNoPosition) {
  struct Row {
    win::event::Button event;
    std::string sent;
  };
  for (const Row& row : {
           Row{{win::MouseButton::Left, true}, "left down"},
           Row{{win::MouseButton::Right, false}, "right up"},
           Row{{win::MouseButton::Middle, true}, "middle down"},
           Row{{win::MouseButton::Back, true}, "other 1 down"},
           Row{{win::MouseButton::Forward, false}, "other 2 up"},
       }) {
    EXPECT_EQ(event_text(button_event(row.event)), row.sent);
  }
  EXPECT_EQ(event_text(wheel_event({0, 120})), "wheel 0,120");  // one notch away from the person
  EXPECT_EQ(event_text(wheel_event({-30, 0})), "wheel -30,0");  // a quarter line of a fine wheel
}

TEST(PointerStats, CountsReversalsPerAxis) {
  PointerStats stats;
  for (uint16_t x : {10, 20, 30, 25, 20, 40}) stats.record({x, 7}, x, 7);
  EXPECT_EQ(stats.samples, 6u);
  EXPECT_EQ(stats.reversals_x, 2u);
  EXPECT_EQ(stats.reversals_y, 0u);
  EXPECT_EQ(stats.direction_x, 1);
  EXPECT_EQ(stats.direction_y, 0);
  EXPECT_EQ(stats.x_min, 10);
  EXPECT_EQ(stats.x_max, 40);
  EXPECT_EQ(stats.window_x_max, 40.0);

  stats.record({40, 7}, std::nan(""), 7);  // a window position that is not a number leaves the range
  EXPECT_EQ(stats.window_x_min, 10.0);
  EXPECT_EQ(stats.window_x_max, 40.0);
}

TEST(PointerStats, KeepsFourDistinctRectangles) {
  PointerStats stats;
  for (uint32_t width : {100, 200, 100, 300, 400, 500}) stats.add_rect({0, 0, width, 50});
  ASSERT_EQ(stats.rects.size(), 4u);
  EXPECT_EQ(stats.rects.back().width, 400u);
}

TEST(PointerStats, ReportsEachMonitorAscendingWithItsSpreads) {
  std::map<uint16_t, PointerStats> sent;
  for (uint16_t x : {300, 100, 200}) sent[2].record({x, 9}, x / 10.0 + 0.4, 7);
  sent[2].add_rect({0, 0, 640, 360});
  sent[0].record({5, 6}, std::nan(""), std::nan(""));  // nothing the window could measure
  EXPECT_EQ(sent_pointers_text(sent),
            "m0:n=1 x=5..5 y=6..6 spread=0x0 raw=0x0px rev=0x0 rects=0  "
            "m2:n=3 x=100..300 y=9..9 spread=200x0 raw=20x0px rev=1x0 rects=1");
}

TEST(SentPointerRing, PrunesByThreeEchoDelaysWithinItsBoundsAndHoldsAtMost4096) {
  struct Row {
    Duration echo_delay;
    Duration kept;  // the oldest age that stays
  };
  for (const Row& row : {Row{0ms, 750ms}, Row{500ms, 1500ms}, Row{10s, 5s}}) {
    SentPointerRing ring;
    ring.set_echo_delay(row.echo_delay);
    ring.record(kStart, {1, 1});
    ring.record(kStart + row.kept, {2, 2});
    EXPECT_EQ(ring.entries().size(), 2u) << whole_ms(row.echo_delay);
    ring.record(kStart + row.kept + 1ms, {3, 3});
    EXPECT_EQ(ring.entries().front().point, (HostPoint{2, 2})) << whole_ms(row.echo_delay);
  }
  SentPointerRing ring;
  for (uint16_t i = 0; i < 5000; ++i) ring.record(kStart, {i, i});
  EXPECT_EQ(ring.entries().size(), SentPointerRing::kCapacity);
  EXPECT_EQ(ring.entries().front().point.x, 5000 - 4096);
}

TEST(SentPointerRing, TellsTheHostsOwnMovesFromEchoesOfWhatWasSent) {
  using std::chrono::milliseconds;
  SentPointerRing ring;
  ring.record(kStart, {1000, 1000});
  // Near what was sent: an echo, and the delay learns how long the host took.
  EXPECT_FALSE(ring.is_warp(kStart + milliseconds(40), {1256, 744}));
  EXPECT_EQ(ring.echo_delay(), milliseconds(40));
  // Far from it, while this machine's pointer is still moving: the host's report may trail behind.
  ring.record(kStart + milliseconds(100), {2000, 2000});
  EXPECT_FALSE(ring.is_warp(kStart + milliseconds(300), {40000, 40000}));
  // Far from it once the pointer rests: the host moved its pointer by itself.
  EXPECT_TRUE(ring.is_warp(kStart + milliseconds(400), {40000, 40000}));
  // The real pointer's move to that place comes back as an echo.
  EXPECT_FALSE(ring.is_warp(kStart + milliseconds(700), {40010, 39990}));
}

TEST(Touch, OneFingerAtATimeHoldsTheLeftButton) {
  Pointer pointer;
  const auto touch = [&](uint64_t finger, TouchPhase phase, float x) {
    return events_text(pointer.on_session_touch(finger, phase, {x, 40}, kLetterboxed, kStart));
  };
  EXPECT_THAT(touch(1, TouchPhase::Started, 0), ElementsAre("at 0,0 on 0", "left down"));
  EXPECT_THAT(touch(2, TouchPhase::Started, 1279), IsEmpty());
  EXPECT_THAT(touch(2, TouchPhase::Moved, 1279), IsEmpty());
  EXPECT_THAT(touch(1, TouchPhase::Started, 0), ElementsAre("at 0,0 on 0", "left up", "left down"));
  EXPECT_THAT(touch(1, TouchPhase::Ended, 1279), ElementsAre("at 65535,0 on 0", "left up"));
  EXPECT_THAT(touch(2, TouchPhase::Ended, 0), IsEmpty());

  EXPECT_THAT(events_text(pointer.on_extra_touch(3, TouchPhase::Started, {0, 40}, kLetterboxed, 1)),
              ElementsAre("at 0,0 on 1", "left down"));
  EXPECT_THAT(events_text(pointer.release_touch()), ElementsAre("left up"));
  EXPECT_THAT(events_text(pointer.release_touch()), IsEmpty());
}

}  // namespace
}  // namespace tavrel::input

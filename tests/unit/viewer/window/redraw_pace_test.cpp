#include <gmock/gmock.h>

#include "viewer/window/redraw_pace.hpp"

namespace tavrel::window {
namespace {

using namespace std::chrono_literals;

TEST(RedrawPace, ALiveSessionRedrawsOnEachPictureAndAtLeastEvery8ms) {
  const Instant start = Clock::now();
  RedrawPace pace(start);
  EXPECT_TRUE(pace.decide(start + 1ms, true, false).redraw) << "a new picture is drawn at once";
  const Pace quiet = pace.decide(start + 8ms, false, false);
  EXPECT_FALSE(quiet.redraw) << "7 ms after the last redraw";
  EXPECT_EQ(quiet.wake_at, start + 9ms) << "the loop sleeps until the 8 ms are up";
  const Pace due = pace.decide(start + 9ms, false, false);
  EXPECT_TRUE(due.redraw);
  EXPECT_EQ(due.wake_at, start + 17ms);
  EXPECT_FALSE(due.became_over);
}

TEST(RedrawPace, AnOverSessionDrawsItsLastStatusOnceThenOnlyNewPictures) {
  const Instant start = Clock::now();
  RedrawPace pace(start);
  const Pace over = pace.decide(start + 20ms, false, true);
  EXPECT_TRUE(over.became_over);
  EXPECT_TRUE(over.redraw);
  EXPECT_EQ(over.wake_at, start + 120ms);
  const Pace later = pace.decide(start + 120ms, false, true);
  EXPECT_FALSE(later.became_over);
  EXPECT_FALSE(later.redraw);
  EXPECT_TRUE(pace.decide(start + 130ms, true, true).redraw);
  EXPECT_TRUE(pace.decide(start + 140ms, false, false).redraw) << "live again: the 8 ms rule is back";
  EXPECT_TRUE(pace.decide(start + 150ms, false, true).became_over) << "over again is told again";
}

TEST(SessionOver, WhenItGaveUpAndNoNoticeShows) {
  const Instant now = Clock::now();
  EXPECT_FALSE(session_over(false, std::nullopt, now));
  EXPECT_TRUE(session_over(true, std::nullopt, now));
  EXPECT_FALSE(session_over(true, now - 11s, now));
  EXPECT_TRUE(session_over(true, now - 12s, now));
}

}  // namespace
}  // namespace tavrel::window

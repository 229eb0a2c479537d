#include <gmock/gmock.h>

#include "common/win/frame_schedule.hpp"

namespace tavrel::win {
namespace {

const Instant kStart = Instant{} + 1h;

TEST(FrameSchedule, SleepsUntilTheEarliestRequest) {
  FrameSchedule frames;
  EXPECT_EQ(frames.wait(kStart), std::nullopt);
  EXPECT_FALSE(frames.due(kStart));

  frames.request_at(kStart + 500ms);
  frames.request_at(kStart + 100ms);
  frames.request_at(kStart + 300ms);  // later than what is asked already: changes nothing
  EXPECT_EQ(frames.wait(kStart), Duration(100ms));
  EXPECT_FALSE(frames.due(kStart + 99ms));
  EXPECT_TRUE(frames.due(kStart + 100ms));
  EXPECT_EQ(frames.wait(kStart + 2s), Duration::zero());

  frames.on_drawn();
  EXPECT_EQ(frames.wait(kStart + 2s), std::nullopt);
}

TEST(FrameSchedule, RequestNowIsDueAtOnce) {
  FrameSchedule frames;
  frames.request_at(kStart + 1s);
  frames.request_now();
  EXPECT_TRUE(frames.due(kStart));
  EXPECT_EQ(frames.wait(kStart), Duration::zero());
}

}  // namespace
}  // namespace tavrel::win

#include <gtest/gtest.h>

#include "stream/media/video_ladder.hpp"

namespace tavrel::media {
namespace {

TEST(VideoLadder, LooksUpARungAndStopsAtTheTop) {
  EXPECT_EQ(video_rung(4), (VideoRung{60, 5000}));
  EXPECT_EQ(video_rung(12), (VideoRung{30, 80000}));
  EXPECT_EQ(video_rung(1000), (VideoRung{30, 80000}));
  EXPECT_EQ(video_rung(0), (VideoRung{30, 800}));
}

}  // namespace
}  // namespace tavrel::media

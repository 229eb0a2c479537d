#include <gmock/gmock.h>

#include "viewer/window/frame_source.hpp"

namespace tavrel::window {
namespace {

void publish(video::FrameSink& sink, uint16_t monitor) {
  video::CpuFrame frame{.bytes = Bytes(4, 0), .width = 1, .height = 1};
  sink.latest_frames.lock()->insert_or_assign(monitor, video::PublishedFrame{std::move(frame)});
}

TEST(SinkFrames, AMonitorWhosePictureWasTakenStillCountsAsStreamed) {
  // A still two-screen desktop: each monitor's picture comes once, and monitor 0's is drawn before 1's arrives.
  auto sink = std::make_shared<video::FrameSink>();
  SinkFrames frames(sink);
  publish(*sink, 0);
  ASSERT_TRUE(frames.take(0));
  EXPECT_FALSE(frames.waiting(0));
  publish(*sink, 1);
  EXPECT_THAT(frames.streamed(), testing::ElementsAre(0, 1));
  ASSERT_TRUE(frames.take(1));
  EXPECT_FALSE(frames.take(1));
  EXPECT_THAT(frames.streamed(), testing::ElementsAre(0, 1));
}

}  // namespace
}  // namespace tavrel::window

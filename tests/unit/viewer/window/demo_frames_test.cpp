#include <gmock/gmock.h>

#include "playback/video/rle.hpp"
#include "viewer/window/demo_frames.hpp"

namespace tavrel::window {
namespace {

TEST(DemoPicture, IsAGradientThatMovesWithTime) {
  const video::CpuFrame first = demo_picture(640, 360, 0);
  ASSERT_EQ(first.bytes.size(), 640u * 360 * 4);
  for (uint32_t x : {0u, 1u, 2u, 255u, 256u}) {
    const uint8_t* pixel = &first.bytes[x * 4];
    EXPECT_EQ(pixel[0], x % 256) << x;  // blue across
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(pixel[3], 255);
  }
  const video::CpuFrame later = demo_picture(640, 360, 16);
  const uint8_t* row_two = &later.bytes[2 * 640 * 4];
  EXPECT_EQ(row_two[0], 16);  // blue: 16 + 0
  EXPECT_EQ(row_two[1], 18);  // green: 16 + 2
  EXPECT_EQ(row_two[2], 16);  // red: the time
}

TEST(RlePack, SplitsLongRunsAndDecodesBackToThePicture) {
  video::CpuFrame flat{.bytes = Bytes(300, 7), .pts_ms = 5, .width = 75, .height = 1};
  const wire::EncodedPacket packet = rle_pack(flat, 12);
  EXPECT_THAT(Bytes(packet.data.view().begin(), packet.data.view().end()), testing::ElementsAre(0, 255, 7, 45, 7));
  EXPECT_TRUE(packet.keyframe);
  EXPECT_EQ(packet.codec, VideoCodec::Rle);

  const video::CpuFrame picture = demo_picture(64, 36, 48);
  const auto decoded = video::decode_rle(rle_pack(picture, 12));
  ASSERT_TRUE(decoded);
  const auto& cpu = std::get<video::CpuFrame>(*decoded);
  EXPECT_EQ(cpu.bytes, picture.bytes);
  EXPECT_EQ(cpu.width, 64u);
  EXPECT_EQ(cpu.height, 36u);
}

TEST(DemoFrames, EachPictureIsSixteenMillisecondsOnAndKeepsItsSize) {
  DemoFrames frames(640, 360);
  for (uint64_t pts : {0u, 16u, 32u}) {
    const auto frame = frames.next();
    ASSERT_TRUE(frame);
    const auto& cpu = std::get<video::CpuFrame>(*frame);
    EXPECT_EQ(cpu.pts_ms, pts);
    EXPECT_EQ(cpu.width, 640u);
    EXPECT_EQ(cpu.height, 360u);
  }
}

}  // namespace
}  // namespace tavrel::window

#include <gtest/gtest.h>

#include "playback/video/frame_buffers.hpp"

namespace tavrel::video {
namespace {

TEST(FrameBuffers, APictureGivenBackIsTheNextOneOfItsSize) {
  FrameBuffers buffers;
  Bytes first = buffers.take(1000);
  const uint8_t* memory = first.data();
  buffers.give_back(CpuFrame{.bytes = std::move(first), .format = FrameFormat::Nv12});
  buffers.give_back(TextureFrame{});  // has no memory to give

  Bytes larger = buffers.take(2000);  // the spare is too small for it, and stays
  EXPECT_NE(larger.data(), memory);
  Bytes again = buffers.take(600);
  EXPECT_EQ(again.data(), memory);
  EXPECT_EQ(again.size(), 600u);
}

}  // namespace
}  // namespace tavrel::video

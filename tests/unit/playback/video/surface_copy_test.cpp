#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "playback/video/surface_copy.hpp"

namespace tavrel::video {
namespace {

TEST(CopyNv12Planes, OddPicturesKeepTheirLastChromaColumnAndRow) {
  // A 6 x 4 surface with a pitch of 8, showing 5 x 3: chroma is 3 pairs wide and 2 rows high.
  Bytes surface(8 * 4 * 3 / 2);
  std::iota(surface.begin(), surface.end(), 0);
  const CpuFrame frame = copy_nv12_planes(surface, {6, 4, 5, 3, 8}, FrameFormat::Nv12, 7);
  EXPECT_EQ(frame.width, 5U);
  EXPECT_EQ(frame.height, 3U);
  EXPECT_EQ(frame.pts_ms, 7U);
  ASSERT_EQ(frame.bytes.size(), 27U);  // 15 + 2 rows of 6
  EXPECT_EQ(Bytes(frame.bytes.begin(), frame.bytes.begin() + 5), (Bytes{0, 1, 2, 3, 4}));
  EXPECT_EQ(Bytes(frame.bytes.begin() + 10, frame.bytes.begin() + 15), (Bytes{16, 17, 18, 19, 20}));
  EXPECT_EQ(Bytes(frame.bytes.begin() + 15, frame.bytes.begin() + 21), (Bytes{32, 33, 34, 35, 36, 37}));
  EXPECT_EQ(Bytes(frame.bytes.begin() + 21, frame.bytes.end()), (Bytes{40, 41, 42, 43, 44, 45}));
}

// Also over the memory of an earlier picture, which still holds that picture's bytes.
TEST(CopyNv12Planes, RowsTheSourceLacksAreZero) {
  const Bytes surface(20, 9);  // too short for the third luma row and the chroma of a 4 x 4 surface
  for (Bytes into : {Bytes{}, Bytes(64, 0xEE)}) {
    const CpuFrame frame = copy_nv12_planes(surface, {4, 4, 4, 4, 4}, FrameFormat::P010, 0, std::move(into));
    ASSERT_EQ(frame.bytes.size(), 48U);
    EXPECT_EQ(std::count(frame.bytes.begin(), frame.bytes.begin() + 16, 9), 16);
    EXPECT_EQ(std::count(frame.bytes.begin() + 16, frame.bytes.end(), 0), 32);
  }
}

TEST(VisibleSize, TheAnnouncedSizeWhenItFits) {
  EXPECT_EQ(visible_size(1920, 1080, 1920, 1088), std::pair(1920U, 1080U));
  EXPECT_EQ(visible_size(1920, 1200, 1920, 1088), std::pair(1920U, 1088U));
  EXPECT_EQ(visible_size(0, 0, 64, 48), std::pair(64U, 48U));
}

TEST(H264Profile, FoundBehindAThreeByteStartCode) {
  EXPECT_EQ(find_h264_profile(Bytes{0, 0, 1, 0x67, 244, 0, 51})->profile_idc, 244);
  EXPECT_EQ(find_h264_profile(Bytes{0, 0, 1, 0x67, 100, 0, 31})->level_idc, 31);
  EXPECT_FALSE(find_h264_profile(Bytes{0, 0, 1, 0x67, 100, 0}));  // the level byte is missing
  EXPECT_FALSE(find_h264_profile(Bytes{0, 0, 1}));
  EXPECT_TRUE(media_foundation_decodes_profile(100));
  EXPECT_FALSE(media_foundation_decodes_profile(244));
}

}  // namespace
}  // namespace tavrel::video

#include <gtest/gtest.h>

#include "playback/video/dxva_picture.hpp"

namespace tavrel::video::dxva {
namespace {

TEST(DxvaPicture, JudgesRandomAccessByTheFirstSlicesType) {
  struct Case {
    uint8_t type;
    bool started;
    RandomAccess expected;
  };
  for (const Case& c : {Case{19, true, {true, true}}, Case{16, false, {true, true}}, Case{21, false, {true, true}},
                        Case{21, true, {true, false}}, Case{23, true, {true, false}}, Case{1, true, {false, false}},
                        Case{9, false, {false, false}}}) {
    const RandomAccess judged = random_access(c.type, c.started);
    EXPECT_EQ(judged.point, c.expected.point) << int(c.type);
    EXPECT_EQ(judged.reset, c.expected.reset) << int(c.type);
  }
}

TEST(DxvaPicture, WrapsThePictureOrderCount) {
  EXPECT_EQ(pic_order_cnt_msb(5, 256, PocAnchor{250, 0}, false), 256);
  EXPECT_EQ(pic_order_cnt_msb(250, 256, PocAnchor{5, 256}, false), 0);
  EXPECT_EQ(pic_order_cnt_msb(130, 256, PocAnchor{5, 256}, false), 256);  // within half a cycle
  EXPECT_EQ(pic_order_cnt_msb(5, 256, PocAnchor{250, 512}, true), 0);
  EXPECT_EQ(pic_order_cnt_msb(5, 256, std::nullopt, false), 0);
}

TEST(DxvaPicture, AnchorsOnlyOnReferencePicturesOfTheBaseLayer) {
  EXPECT_TRUE(anchors_poc(1, 0));
  EXPECT_TRUE(anchors_poc(19, 0));
  EXPECT_FALSE(anchors_poc(1, 1));
  for (uint8_t type : {0, 2, 4, 6, 7, 8, 9, 10, 12, 14}) EXPECT_FALSE(anchors_poc(type, 0)) << int(type);
}

TEST(DxvaPicture, PicksTheLowestFreeSurfaceAndNeverNumbersZero) {
  std::vector<ReferenceEntry> kept{{0, 0, false}, {1, 2, false}};
  EXPECT_EQ(free_surface(kept, 7), 1);
  kept.clear();
  for (uint8_t i = 0; i < 7; ++i) kept.push_back({i, i, false});
  EXPECT_FALSE(free_surface(kept, 7));
  EXPECT_EQ(next_status_number(0), 1U);
  EXPECT_EQ(next_status_number(0xFFFFFFFF), 1U);
}

TEST(DxvaPicture, ReadsAyuvAndY410BackAsSemiPlanar) {
  const uint8_t ayuv[] = {0x80, 0x40, 0x10, 0xFF};
  const auto eight = read_surface({ayuv, 4}, {1, 1, 0, 0, 1, 1, 3, false}, 7);
  ASSERT_TRUE(eight);
  EXPECT_EQ(eight->format, FrameFormat::Nv24);
  EXPECT_EQ(eight->pts_ms, 7U);
  EXPECT_EQ(eight->bytes, (Bytes{0x10, 0x40, 0x80}));

  for (const auto& [word, expected] : {
           std::pair{0xFFFFFFFFu, Bytes{0xC0, 0xFF, 0xC0, 0xFF, 0xC0, 0xFF}},
           std::pair{0x3FF00000u, Bytes{0, 0, 0, 0, 0xC0, 0xFF}},
       }) {
    uint8_t y410[4];
    store_le<uint32_t>(y410, word);
    const auto ten = read_surface({y410, 4}, {1, 1, 0, 0, 1, 1, 3, true}, 0);
    ASSERT_TRUE(ten);
    EXPECT_EQ(ten->format, FrameFormat::P410);
    EXPECT_EQ(ten->bytes, expected) << std::hex << word;
  }
}

TEST(DxvaPicture, ReadsOnlyTheVisibleRectangle) {
  // 4x3 coded, 2x2 visible at (1, 1); each pixel's Y is its row * 16 + column, rows padded to 20 bytes.
  const uint32_t pitch = 20;
  Bytes surface(pitch * 3, 0xEE);
  for (uint32_t r = 0; r < 3; ++r) {
    for (uint32_t c = 0; c < 4; ++c) surface[r * pitch + c * 4 + 2] = static_cast<uint8_t>(r * 16 + c);
  }
  const StreamFormat format{4, 3, 1, 1, 2, 2, 3, false};
  const auto frame = read_surface({surface.data(), pitch}, format, 0);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 2U);
  EXPECT_EQ(frame->bytes.size(), 12U);
  EXPECT_EQ((Bytes{frame->bytes.begin(), frame->bytes.begin() + 4}), (Bytes{0x11, 0x12, 0x21, 0x22}));

  const auto narrow = read_surface({surface.data(), 15}, format, 0);
  ASSERT_FALSE(narrow);
  EXPECT_EQ(narrow.error(), "the mapped surface does not hold the visible picture (pitch 15)");
  EXPECT_FALSE(read_surface({nullptr, pitch}, format, 0));
}

}  // namespace
}  // namespace tavrel::video::dxva

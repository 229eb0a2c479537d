#include <gtest/gtest.h>

#include "playback/video/rgba_conversion.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::video {
namespace {

using Pixel = std::array<uint8_t, 4>;

Pixel first_pixel(const Result<Bytes>& rgba) { return {(*rgba)[0], (*rgba)[1], (*rgba)[2], (*rgba)[3]}; }

TEST(Bt709, LimitedRangeGreysAsTheMatrixGives) {
  struct Row {
    uint8_t y;
    Pixel rgba;
  };
  // 128/255 - 0.5 is not quite zero, so black comes out (1, 0, 1).
  for (const Row& row : {Row{0, {0, 0, 0, 255}}, Row{16, {1, 0, 1, 255}}, Row{235, {255, 255, 255, 255}}}) {
    EXPECT_EQ(first_pixel(nv24_to_rgba(1, 1, Bytes{row.y, 128, 128})), row.rgba) << int{row.y};
    const CpuFrame nv12{{row.y, 128, 128}, 0, 1, 1, FrameFormat::Nv12};
    EXPECT_EQ(first_pixel(frame_to_rgba(nv12)), row.rgba) << int{row.y};
    // P010 keeps the samples' ten bits high: 235 << 2 << 6.
    const auto high = [](uint8_t eight) { return static_cast<uint16_t>((eight << 2) << 6); };
    const Bytes p010{static_cast<uint8_t>(high(row.y) & 0xFF), static_cast<uint8_t>(high(row.y) >> 8),
                     static_cast<uint8_t>(high(128) & 0xFF),   static_cast<uint8_t>(high(128) >> 8),
                     static_cast<uint8_t>(high(128) & 0xFF),   static_cast<uint8_t>(high(128) >> 8)};
    const Pixel ten_bit = first_pixel(frame_to_rgba({p010, 0, 1, 1, FrameFormat::P010}));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(ten_bit[c], row.rgba[c], 1) << int{row.y};
  }
}

TEST(FrameToRgba, SwapsBgraAndMakesItOpaque) {
  const CpuFrame bgra{{1, 2, 3, 0, 4, 5, 6, 7}, 0, 2, 1, FrameFormat::Bgra8};
  EXPECT_EQ(*frame_to_rgba(bgra), (Bytes{3, 2, 1, 255, 6, 5, 4, 255}));
}

TEST(FrameToRgba, OddNv12TakesChromaFromItsBlock) {
  // 3 x 1: chroma is 2 pairs wide; the third pixel uses the second pair.
  const CpuFrame frame{{128, 128, 128, 128, 128, 240, 128}, 0, 3, 1, FrameFormat::Nv12};
  const Bytes rgba = *frame_to_rgba(frame);
  EXPECT_EQ(Bytes(rgba.begin(), rgba.begin() + 4), Bytes(rgba.begin() + 4, rgba.begin() + 8));
  EXPECT_GT(rgba[10], rgba[2] + 100);  // the third is blue
}

TEST(FrameToRgba, RefusesShortPictures) {
  struct Row {
    CpuFrame frame;
    std::string_view error;
  };
  const Row rows[] = {
      {{Bytes(26), 0, 5, 3, FrameFormat::Nv12}, "NV12 frame is short: expected 27 bytes for 5x3, got 26"},
      {{Bytes(7), 0, 2, 1, FrameFormat::Bgra8}, "BGRA frame is short: expected 8 bytes for 2x1, got 7"},
      {{Bytes(11), 0, 2, 2, FrameFormat::Nv24}, "NV24 frame is short: expected 12 bytes for 2x2, got 11"},
      {{Bytes(23), 0, 2, 2, FrameFormat::P410}, "NV24 frame is short: expected 12 bytes for 2x2, got 11"},
      {{Bytes(11), 0, 2, 2, FrameFormat::P010}, "P010 frame is short: expected 12 bytes for 2x2, got 11"},
  };
  for (const Row& row : rows) EXPECT_EQ(test::outcome(frame_to_rgba(row.frame)), row.error);
  EXPECT_EQ(test::outcome(frame_to_rgba({Bytes(27), 0, 5, 3, FrameFormat::Nv12})), "ok");
}

TEST(FrameToRgba, AClaimPastAnyMemoryIsShortNotAWrappedSize) {
  const CpuFrame huge{Bytes(16), 0, UINT32_MAX, UINT32_MAX, FrameFormat::P410};
  EXPECT_FALSE(frame_to_rgba(huge));
  EXPECT_FALSE(nv24_to_rgba(UINT32_MAX, UINT32_MAX, Bytes(16)));
}

TEST(PixelHelpers, EmptyPictureAndEveryNthByte) {
  EXPECT_EQ(*nv24_to_rgba(0, 0, {}), Bytes{});
  EXPECT_EQ(take_every_nth_byte(Bytes{1, 2, 3, 4, 5}, 2), (Bytes{2, 4}));
  EXPECT_EQ(take_every_nth_byte(Bytes{1, 2, 3, 4, 5, 6, 7}, 3), (Bytes{2, 5}));
  EXPECT_EQ(take_every_nth_byte(Bytes{1}, 2), Bytes{});
}

}  // namespace
}  // namespace tavrel::video

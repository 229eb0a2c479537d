#include <gtest/gtest.h>

#include <random>

#include "playback/video/i420.hpp"

namespace tavrel::video {
namespace {

// A 3 x 3 picture from padded planes: the rows come out unpadded, Cb and Cr interleaved. A chroma plane that ends
// a row early, or is missing, leaves zero rather than read past its end.
TEST(I420ToNv12, InterleavesChromaAndKeepsInsideThePlanes) {
  const Bytes y = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
  const Bytes u = {10, 11, 0, 12, 13, 0};
  const Bytes v = {20, 21, 0, 22, 23, 0};
  EXPECT_EQ(i420_to_nv12({y, 4}, {u, 3}, {v, 3}, 3, 3),
            (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 11, 21, 12, 22, 13, 23}));

  // Written over a buffer that an earlier picture left full: nothing of it shows through.
  const Bytes short_v = {20, 21, 0, 22};
  EXPECT_EQ(i420_to_nv12({y, 4}, {u, 3}, {short_v, 3}, 3, 3, Bytes(40, 0xee)),
            (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 11, 21, 12, 22, 0, 0}));
  EXPECT_EQ(i420_to_nv12({y, 4}, {}, {}, 3, 3, Bytes(40, 0xee)),
            (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The conversion written as plainly as it can be: byte by byte, every read checked.
Bytes plain_nv12(PlaneView y, PlaneView u, PlaneView v, uint32_t width, uint32_t height) {
  const size_t chroma_width = (width + 1) / 2;
  const size_t chroma_height = (height + 1) / 2;
  Bytes out(size_t{width} * height + 2 * chroma_width * chroma_height, 0);
  const auto at = [](PlaneView plane, size_t offset) -> std::optional<uint8_t> {
    if (offset >= plane.bytes.size()) return std::nullopt;
    return plane.bytes[offset];
  };
  for (size_t row = 0; row < height; ++row) {
    if (!at(y, row * y.stride + width - 1)) continue;
    for (size_t column = 0; column < width; ++column) out[row * width + column] = *at(y, row * y.stride + column);
  }
  for (size_t row = 0; row < chroma_height; ++row) {
    for (size_t column = 0; column < chroma_width; ++column) {
      const auto cb = at(u, row * u.stride + column);
      const auto cr = at(v, row * v.stride + column);
      if (!cb || !cr) continue;
      const size_t to = size_t{width} * height + row * 2 * chroma_width + 2 * column;
      out[to] = *cb;
      out[to + 1] = *cr;
    }
  }
  return out;
}

// Pictures wide enough for the copy to take whole runs, with a tail after them, padded rows, rows that start on odd
// addresses, and planes that end part-way through a row.
TEST(I420ToNv12, WidePicturesComeOutAsThePlainConversionHasThem) {
  struct Case {
    uint32_t width, height;
    size_t luma_pad, chroma_pad;
    size_t cut;  // bytes missing from the end of each chroma plane, and of the luma plane when the case says so
    bool cut_luma;
  };
  const Case cases[] = {{64, 4, 0, 0, 0, false},  {66, 5, 64, 32, 0, false}, {1, 1, 0, 0, 0, false},
                        {47, 9, 17, 3, 0, false}, {96, 6, 32, 16, 40, true}, {33, 7, 0, 0, 9, false},
                        {200, 3, 8, 0, 150, true}};
  std::mt19937 random(7);
  for (const Case& row : cases) {
    const size_t chroma_width = (row.width + 1) / 2;
    const size_t chroma_height = (row.height + 1) / 2;
    const auto plane = [&](size_t stride, size_t rows, bool cut) {
      Bytes bytes(stride * rows - (cut ? row.cut : 0));
      for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
      return bytes;
    };
    const size_t luma_stride = row.width + row.luma_pad;
    const size_t chroma_stride = chroma_width + row.chroma_pad;
    const Bytes y = plane(luma_stride, row.height, row.cut_luma);
    const Bytes u = plane(chroma_stride, chroma_height, true);
    const Bytes v = plane(chroma_stride, chroma_height, true);
    const PlaneView yv{y, luma_stride}, uv{u, chroma_stride}, vv{v, chroma_stride};
    const Bytes expected = plain_nv12(yv, uv, vv, row.width, row.height);
    EXPECT_EQ(i420_to_nv12(yv, uv, vv, row.width, row.height, Bytes(expected.size() + 5, 0xee)), expected)
        << row.width << "x" << row.height;
  }
}

}  // namespace
}  // namespace tavrel::video

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tavrel::video

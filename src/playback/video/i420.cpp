#include "playback/video/i420.hpp"

#include <algorithm>

#include "playback/video/decoded_frame.hpp"

namespace tavrel::video {
namespace {

bool holds(const PlaneView& plane, uint64_t offset, uint64_t count) {
  return offset <= plane.bytes.size() && count <= plane.bytes.size() - offset;
}

}  // namespace

Bytes i420_to_nv12(PlaneView y, PlaneView u, PlaneView v, uint32_t width, uint32_t height, Bytes into) {
  // Only decoders call this, with the sizes of pictures they hold in memory.
  into.resize(*frame_bytes(FrameFormat::Nv12, width, height));
  for (uint64_t row = 0; row < height; ++row) {
    const auto to = into.begin() + static_cast<ptrdiff_t>(row * width);
    if (!holds(y, row * y.stride, width)) {
      std::fill_n(to, width, 0);
      continue;
    }
    std::copy_n(y.bytes.begin() + static_cast<ptrdiff_t>(row * y.stride), width, to);
  }
  const uint64_t chroma_width = (uint64_t{width} + 1) / 2;
  const uint64_t chroma_height = (uint64_t{height} + 1) / 2;
  const uint64_t luma = uint64_t{width} * height;
  for (uint64_t row = 0; row < chroma_height; ++row) {
    uint8_t* to = into.data() + luma + row * 2 * chroma_width;
    const uint64_t from_u = row * u.stride;
    const uint64_t from_v = row * v.stride;
    // A whole row is checked once, so that the interleaving itself is a plain loop that the compiler vectorises.
    if (holds(u, from_u, chroma_width) && holds(v, from_v, chroma_width)) {
      const uint8_t* cb = u.bytes.data() + from_u;
      const uint8_t* cr = v.bytes.data() + from_v;
      for (uint64_t column = 0; column < chroma_width; ++column) {
        to[2 * column] = cb[column];
        to[2 * column + 1] = cr[column];
      }
      continue;
    }
    for (uint64_t column = 0; column < chroma_width; ++column) {
      const bool inside = holds(u, from_u + column, 1) && holds(v, from_v + column, 1);
      to[2 * column] = inside ? u.bytes[from_u + column] : 0;
      to[2 * column + 1] = inside ? v.bytes[from_v + column] : 0;
    }
  }
  return into;
}

}  // namespace tavrel::video

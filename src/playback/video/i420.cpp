#include "playback/video/i420.hpp"

#include <algorithm>

#include "playback/video/decoded_frame.hpp"

namespace tavrel::video {
namespace {

bool holds(const PlaneView& plane, uint64_t offset, uint64_t count) {
  return offset <= plane.bytes.size() && count <= plane.bytes.size() - offset;
}

}  // namespace

Bytes i420_to_nv12(PlaneView y, PlaneView u, PlaneView v, uint32_t width, uint32_t height) {
  // Only decoders call this, with the sizes of pictures they hold in memory.
  Bytes out(*frame_bytes(FrameFormat::Nv12, width, height), 0);
  for (uint64_t row = 0; row < height; ++row) {
    if (!holds(y, row * y.stride, width)) continue;
    std::copy_n(y.bytes.begin() + static_cast<ptrdiff_t>(row * y.stride), width,
                out.begin() + static_cast<ptrdiff_t>(row * width));
  }
  const uint64_t chroma_width = (uint64_t{width} + 1) / 2;
  const uint64_t chroma_height = (uint64_t{height} + 1) / 2;
  const uint64_t luma = uint64_t{width} * height;
  for (uint64_t row = 0; row < chroma_height; ++row) {
    for (uint64_t column = 0; column < chroma_width; ++column) {
      const uint64_t from_u = row * u.stride + column;
      const uint64_t from_v = row * v.stride + column;
      if (!holds(u, from_u, 1) || !holds(v, from_v, 1)) continue;
      const uint64_t to = luma + row * 2 * chroma_width + 2 * column;
      out[to] = u.bytes[from_u];
      out[to + 1] = v.bytes[from_v];
    }
  }
  return out;
}

}  // namespace tavrel::video

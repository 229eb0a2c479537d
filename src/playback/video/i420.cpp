#include "playback/video/i420.hpp"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "playback/video/decoded_frame.hpp"

namespace tavrel::video {
namespace {

bool holds(const PlaneView& plane, uint64_t offset, uint64_t count) {
  return offset <= plane.bytes.size() && count <= plane.bytes.size() - offset;
}

// How many of the first `rows` rows of `row_bytes` lie wholly inside the plane. Rows start further on as they go, so
// those that do are the first ones; they are then copied without a check each.
uint64_t rows_inside(const PlaneView& plane, uint64_t rows, uint64_t row_bytes) {
  if (!holds(plane, 0, row_bytes)) return 0;
  if (plane.stride == 0) return rows;
  return std::min(rows, (plane.bytes.size() - row_bytes) / plane.stride + 1);
}

// Cb and Cr side by side: sixteen pairs a step where the processor has the instructions, which GCC does not find
// for the plain loop, streamed past the cache as the luma rows are (below) when the row starts on 16 bytes.
void interleave(const uint8_t* cb, const uint8_t* cr, uint8_t* to, uint64_t count) {
  uint64_t column = 0;
#if defined(__SSE2__)
  const bool aligned = reinterpret_cast<uintptr_t>(to) % 16 == 0;
  for (; column + 16 <= count; column += 16) {
    const __m128i blue = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + column));
    const __m128i red = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + column));
    auto* pairs = reinterpret_cast<__m128i*>(to + 2 * column);
    if (aligned) {
      _mm_stream_si128(pairs, _mm_unpacklo_epi8(blue, red));
      _mm_stream_si128(pairs + 1, _mm_unpackhi_epi8(blue, red));
    } else {
      _mm_storeu_si128(pairs, _mm_unpacklo_epi8(blue, red));
      _mm_storeu_si128(pairs + 1, _mm_unpackhi_epi8(blue, red));
    }
  }
#endif
  for (; column < count; ++column) {
    to[2 * column] = cb[column];
    to[2 * column + 1] = cr[column];
  }
}

// Writes that go round the cache: the picture is read next by another thread's upload, and a cached write would
// first read in the line it replaces, a third more traffic over a copy this size.
void stream_copy(uint8_t* to, const uint8_t* from, uint64_t count) {
  uint64_t done = 0;
#if defined(__SSE2__)
  while (done < count && reinterpret_cast<uintptr_t>(to + done) % 16 != 0) {
    to[done] = from[done];
    ++done;
  }
  for (; done + 16 <= count; done += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + done),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done)));
  }
#endif
  std::memcpy(to + done, from + done, count - done);
}

void copy_luma(const PlaneView& y, uint64_t width, uint64_t height, uint8_t* to) {
  const uint64_t inside = rows_inside(y, height, width);
  if (y.stride == width && inside == height) {
    std::memcpy(to, y.bytes.data(), width * height);  // a plane without padding is one run
    return;
  }
  for (uint64_t row = 0; row < inside; ++row) stream_copy(to + row * width, y.bytes.data() + row * y.stride, width);
  std::fill(to + inside * width, to + width * height, 0);
}

void copy_chroma(const PlaneView& u, const PlaneView& v, uint64_t width, uint64_t height, uint8_t* to) {
  const uint64_t chroma_width = (width + 1) / 2;
  const uint64_t chroma_height = (height + 1) / 2;
  const uint64_t inside =
      std::min(rows_inside(u, chroma_height, chroma_width), rows_inside(v, chroma_height, chroma_width));
  for (uint64_t row = 0; row < inside; ++row) {
    interleave(u.bytes.data() + row * u.stride, v.bytes.data() + row * v.stride, to + row * 2 * chroma_width,
               chroma_width);
  }
  // A plane that ends early: each pair whose two bytes are there, zero for the rest.
  for (uint64_t row = inside; row < chroma_height; ++row) {
    uint8_t* pairs = to + row * 2 * chroma_width;
    const uint64_t from_u = row * u.stride;
    const uint64_t from_v = row * v.stride;
    for (uint64_t column = 0; column < chroma_width; ++column) {
      const bool there = holds(u, from_u + column, 1) && holds(v, from_v + column, 1);
      pairs[2 * column] = there ? u.bytes[from_u + column] : 0;
      pairs[2 * column + 1] = there ? v.bytes[from_v + column] : 0;
    }
  }
}

}  // namespace

Bytes i420_to_nv12(PlaneView y, PlaneView u, PlaneView v, uint32_t width, uint32_t height, Bytes into) {
  // Only decoders call this, with the sizes of pictures they hold in memory.
  into.resize(*frame_bytes(FrameFormat::Nv12, width, height));
  const uint64_t luma = uint64_t{width} * height;
  copy_luma(y, width, height, into.data());
  copy_chroma(u, v, width, height, into.data() + luma);
#if defined(__SSE2__)
  _mm_sfence();  // the streamed writes are seen before the picture is handed on
#endif
  return into;
}

}  // namespace tavrel::video

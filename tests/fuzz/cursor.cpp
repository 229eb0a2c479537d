// The host's pointer shapes: width, height and hotspot (two bytes each, big-endian), then the pixels as the host
// sent them, which need not match the size it claims. Brought to any cursor size, a shape keeps its pixels within
// its size and its hotspot on it.
#include "fuzz/fuzz_target.hpp"
#include "playback/present/cursor_shape.hpp"

TAVREL_FUZZ_TARGET(cursor) {
  using namespace tavrel;
  if (input.size() < 8) return;
  const present::CursorBitmap shape{.rgba = to_bytes(input.subspan(8)),
                                    .width = load_be<uint16_t>(input.data()),
                                    .height = load_be<uint16_t>(input.data() + 2),
                                    .hotspot_x = load_be<uint16_t>(input.data() + 4),
                                    .hotspot_y = load_be<uint16_t>(input.data() + 6)};
  const bool whole = shape.width > 0 && shape.height > 0 && shape.rgba.size() == size_t{shape.width} * shape.height * 4;
  FUZZ_CHECK((present::premultiplied(shape) != nullptr) == whole);
  for (uint32_t size : {0u, 1u, 32u, 48u, 256u}) {
    const present::CursorBitmap scaled = present::scale_shape(shape, size);
    if (!whole || size == 0 || std::max(shape.width, shape.height) == size) {
      FUZZ_CHECK(scaled == shape);
      continue;
    }
    FUZZ_CHECK(std::max(scaled.width, scaled.height) == size && scaled.width > 0 && scaled.height > 0);
    FUZZ_CHECK(scaled.rgba.size() == size_t{scaled.width} * scaled.height * 4);
    FUZZ_CHECK(scaled.hotspot_x < scaled.width && scaled.hotspot_y < scaled.height);
    FUZZ_CHECK(present::premultiplied(scaled) != nullptr);
  }
}

#pragma once

#include <cstdint>

#include "common/base/bytes.hpp"

namespace tavrel::video {

struct PlaneView {
  ByteView bytes;
  size_t stride = 0;
};

// Three 8-bit 4:2:0 planes as one Nv12 picture, written over `into` (resized to fit, and usually a buffer that a
// shown picture gave back). What lies outside a source plane comes out zero.
Bytes i420_to_nv12(PlaneView y, PlaneView u, PlaneView v, uint32_t width, uint32_t height, Bytes into = {});

}  // namespace tavrel::video

#pragma once

#include <cstdint>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "playback/video/decoded_frame.hpp"

// Decoded pictures as 8-bit RGBA, rows top to bottom, alpha 255: what the capture files hold. YUV goes through the
// BT.709 limited-range matrix. Pure functions.
namespace tavrel::video {

// Any Cpu picture; a picture shorter than its format needs is refused with the format's short-frame message.
Result<Bytes> frame_to_rgba(const CpuFrame& frame);

// An 8-bit 4:4:4 picture: the Y plane, then one Cb, Cr pair per pixel.
Result<Bytes> nv24_to_rgba(uint32_t width, uint32_t height, ByteView bytes);

// The second byte of each whole group of `step` bytes: with 2, the high bytes of 16-bit little-endian samples.
Bytes take_every_nth_byte(ByteView bytes, size_t step);

}  // namespace tavrel::video

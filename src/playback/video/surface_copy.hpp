#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "common/base/bytes.hpp"
#include "playback/video/decoded_frame.hpp"

// Reading a decoder's locked NV12 or P010 surface back into memory.
namespace tavrel::video {

struct SurfaceLayout {
  uint32_t surface_width = 0;  // of the decoder's surface, which may be larger than the picture
  uint32_t surface_height = 0;
  uint32_t visible_width = 0;
  uint32_t visible_height = 0;
  size_t pitch = 0;  // bytes from one row to the next, as the surface was locked
};

// The visible picture as an unpadded Cpu picture: the luma rows, then ceil(h/2) rows of ceil(w/2) chroma pairs. Rows
// that the source does not hold are zero. Written over `into` (resized to fit, and usually the memory of a picture
// already shown), whatever it held.
CpuFrame copy_nv12_planes(ByteView source, const SurfaceLayout& layout, FrameFormat format, uint64_t pts_ms,
                          Bytes into = {});

// The size to show: the host's announced size when it fits the surface, else the surface's.
std::pair<uint32_t, uint32_t> visible_size(uint32_t stream_width, uint32_t stream_height, uint32_t surface_width,
                                           uint32_t surface_height);

// profile_idc and level_idc of the first H.264 sequence parameter set behind a three-byte start code.
struct H264Profile {
  uint8_t profile_idc = 0;
  uint8_t level_idc = 0;
};
std::optional<H264Profile> find_h264_profile(ByteView packet);

bool media_foundation_decodes_profile(uint8_t profile_idc);  // Baseline, Main, Extended and High 4:2:0

}  // namespace tavrel::video

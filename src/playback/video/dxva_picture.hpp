#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "playback/video/decoded_frame.hpp"
#include "playback/video/dxva_hevc_syntax.hpp"

// The decisions of one Direct3D 11 video picture that need no device: where decoding may start, the picture order
// count, the surface to decode into, the status number, and the read-back of a mapped AYUV or Y410 surface. Pure,
// on the decode thread.
namespace tavrel::video::dxva {

// A random access point starts decoding; a CRA picture resets only a decoder that has not started.
struct RandomAccess {
  bool point = false;
  bool reset = false;
};
RandomAccess random_access(uint8_t nal_unit_type, bool started);

// (slice_pic_order_cnt_lsb, PicOrderCntMsb) of the last picture that anchors picture order counts.
using PocAnchor = std::pair<uint32_t, int32_t>;

// PicOrderCntMsb of a picture whose lsb is this, after the anchor (none, or a reset, gives 0).
int32_t pic_order_cnt_msb(uint32_t lsb, uint32_t max_poc_lsb, const std::optional<PocAnchor>& previous, bool reset);

// Whether a decoded picture anchors the next ones: temporal layer 0 and not a sub-layer non-reference, RADL or
// RASL picture.
bool anchors_poc(uint8_t nal_unit_type, uint8_t temporal_id);

// The lowest surface that no kept reference holds.
std::optional<uint8_t> free_surface(const std::vector<ReferenceEntry>& kept, uint32_t surfaces);

// The next StatusReportFeedbackNumber, which is never 0.
uint32_t next_status_number(uint32_t last);

// One mapped surface: RowPitch bytes a row, four bytes a pixel.
struct MappedSurface {
  const uint8_t* data = nullptr;
  uint32_t row_pitch = 0;
};

// The visible rectangle of a mapped AYUV (8-bit) or Y410 (10-bit) surface as an Nv24 or P410 picture. A mapping
// that cannot hold the rectangle is refused with its pitch.
std::expected<CpuFrame, std::string> read_surface(const MappedSurface& mapped, const StreamFormat& format,
                                                  uint64_t pts_ms);

}  // namespace tavrel::video::dxva

#include "playback/video/surface_copy.hpp"

#include <algorithm>

namespace tavrel::video {

CpuFrame copy_nv12_planes(ByteView source, const SurfaceLayout& layout, FrameFormat format, uint64_t pts_ms,
                          Bytes into) {
  const uint64_t sample = bytes_per_luma_sample(format);
  const uint32_t width = std::min(layout.surface_width, layout.visible_width);
  const uint32_t height = std::min(layout.surface_height, layout.visible_height);
  const uint64_t luma_row = uint64_t{width} * sample;
  const uint64_t chroma_row = 2 * ((uint64_t{width} + 1) / 2) * sample;
  const uint64_t chroma_rows = (uint64_t{height} + 1) / 2;
  const uint64_t stride = std::max<uint64_t>(uint64_t{layout.surface_width} * sample, layout.pitch);

  // Surfaces are at most a few thousand pixels a side, so the sizes fit; frame_bytes is exact for odd sides too.
  Bytes bytes = std::move(into);
  bytes.resize(*frame_bytes(format, width, height));
  const auto copy_row = [&](uint64_t from, uint64_t count, uint64_t to) {
    const auto target = bytes.begin() + static_cast<ptrdiff_t>(to);
    if (from > source.size() || count > source.size() - from) {
      std::fill_n(target, count, uint8_t{0});
      return;
    }
    std::copy_n(source.begin() + static_cast<ptrdiff_t>(from), count, target);
  };
  for (uint64_t row = 0; row < height; ++row) copy_row(row * stride, luma_row, row * luma_row);
  const uint64_t chroma_source = uint64_t{layout.surface_height} * stride;
  const uint64_t chroma_target = height * luma_row;
  for (uint64_t row = 0; row < chroma_rows; ++row) {
    copy_row(chroma_source + row * stride, chroma_row, chroma_target + row * chroma_row);
  }
  return CpuFrame{std::move(bytes), pts_ms, width, height, format};
}

std::pair<uint32_t, uint32_t> visible_size(uint32_t stream_width, uint32_t stream_height, uint32_t surface_width,
                                           uint32_t surface_height) {
  if (stream_width >= 2 && stream_height >= 2 && stream_width <= surface_width && stream_height <= surface_height) {
    return {stream_width, stream_height};
  }
  return {surface_width, surface_height};
}

std::optional<H264Profile> find_h264_profile(ByteView packet) {
  if (packet.size() < 4) return std::nullopt;
  for (size_t i = 0; i + 6 < packet.size(); ++i) {
    if (packet[i] == 0 && packet[i + 1] == 0 && packet[i + 2] == 1 && (packet[i + 3] & 0x1F) == 7) {
      return H264Profile{packet[i + 4], packet[i + 6]};
    }
  }
  return std::nullopt;
}

bool media_foundation_decodes_profile(uint8_t profile_idc) {
  return profile_idc == 66 || profile_idc == 77 || profile_idc == 88 || profile_idc == 100;
}

}  // namespace tavrel::video

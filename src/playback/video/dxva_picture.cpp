#include "playback/video/dxva_picture.hpp"

#include <algorithm>
#include <format>

namespace tavrel::video::dxva {
namespace {

void store_sample(uint8_t* at, uint32_t ten_bits) {
  const uint32_t sample = (ten_bits & 0x3FF) << 6;
  at[0] = static_cast<uint8_t>(sample);
  at[1] = static_cast<uint8_t>(sample >> 8);
}

}  // namespace

RandomAccess random_access(uint8_t nal_unit_type, bool started) {
  if (nal_unit_type >= 16 && nal_unit_type <= 20) return {true, true};
  if (nal_unit_type >= 21 && nal_unit_type <= 23) return {true, !started};
  return {false, false};
}

int32_t pic_order_cnt_msb(uint32_t lsb, uint32_t max_poc_lsb, const std::optional<PocAnchor>& previous, bool reset) {
  if (reset || !previous) return 0;
  const auto [previous_lsb, previous_msb] = *previous;
  const auto max = static_cast<int32_t>(max_poc_lsb);
  if (lsb < previous_lsb && previous_lsb - lsb >= max_poc_lsb / 2) return previous_msb + max;
  if (lsb > previous_lsb && lsb - previous_lsb > max_poc_lsb / 2) return previous_msb - max;
  return previous_msb;
}

bool anchors_poc(uint8_t nal_unit_type, uint8_t temporal_id) {
  constexpr uint8_t kNonAnchors[] = {0, 2, 4, 6, 7, 8, 9, 10, 12, 14};
  return temporal_id == 0 && !std::ranges::contains(kNonAnchors, nal_unit_type);
}

std::optional<uint8_t> free_surface(const std::vector<ReferenceEntry>& kept, uint32_t surfaces) {
  for (uint32_t index = 0; index < surfaces && index < 128; ++index) {
    if (std::ranges::none_of(kept, [&](const ReferenceEntry& e) { return e.surface == index; })) {
      return static_cast<uint8_t>(index);
    }
  }
  return std::nullopt;
}

uint32_t next_status_number(uint32_t last) { return last == UINT32_MAX ? 1 : last + 1; }

std::expected<CpuFrame, std::string> read_surface(const MappedSurface& mapped, const StreamFormat& format,
                                                  uint64_t pts_ms) {
  const uint64_t x = format.visible_x, y = format.visible_y;
  const uint64_t width = format.visible_width, height = format.visible_height;
  if (!mapped.data || uint64_t{mapped.row_pitch} < uint64_t{format.coded_width} * 4 || x + width > format.coded_width ||
      y + height > format.coded_height) {
    return std::unexpected(
        std::format("the mapped surface does not hold the visible picture (pitch {})", mapped.row_pitch));
  }
  const size_t pixels = width * height;
  const size_t sample = format.ten_bit ? 2 : 1;
  CpuFrame frame{Bytes(pixels * 3 * sample, 0), pts_ms, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                 format.ten_bit ? FrameFormat::P410 : FrameFormat::Nv24};
  uint8_t* luma = frame.bytes.data();
  uint8_t* chroma = luma + pixels * sample;
  for (size_t r = 0; r < height; ++r) {
    const uint8_t* row = mapped.data + (y + r) * mapped.row_pitch + x * 4;
    for (size_t c = 0; c < width; ++c) {
      const uint8_t* pixel = row + c * 4;
      const size_t at = r * width + c;
      if (!format.ten_bit) {
        // AYUV: V, U, Y, alpha.
        luma[at] = pixel[2];
        chroma[2 * at] = pixel[1];
        chroma[2 * at + 1] = pixel[0];
        continue;
      }
      // Y410: U in bits 0-9, Y in 10-19, V in 20-29.
      const uint32_t word = load_le<uint32_t>(pixel);
      store_sample(luma + 2 * at, word >> 10);
      store_sample(chroma + 4 * at, word);
      store_sample(chroma + 4 * at + 2, word >> 20);
    }
  }
  return frame;
}

}  // namespace tavrel::video::dxva

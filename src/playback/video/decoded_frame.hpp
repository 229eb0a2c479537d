#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "common/base/bytes.hpp"
#include "common/base/enum_table.hpp"

// The pictures that every decoder hands out and the presenter takes in.
namespace tavrel::video {

// The pixel layout of a decoded picture. A picture in memory holds its planes back to back, rows unpadded.
enum class FrameFormat : uint8_t {
  Bgra8,  // B, G, R, A per pixel
  Nv12,   // Y plane, then ceil(h/2) rows of ceil(w/2) Cb, Cr pairs
  P010,   // as Nv12, 16-bit little-endian samples with the 10 significant bits high
  Nv24,   // Y plane, then h rows of w Cb, Cr pairs
  P410,   // as Nv24 with P010's samples
  Last = P410,
};
inline constexpr uint8_t kFrameFormatCount = kEnumCount<FrameFormat>;

constexpr uint32_t bytes_per_luma_sample(FrameFormat format) {
  constexpr EnumTable<FrameFormat, uint32_t> table({4, 1, 2, 1, 2});
  return table[format];
}

std::string_view format_name(FrameFormat format);  // "Bgra8", "Nv12", ...

// The largest picture, in pixels, that a host may make any decoder allocate: an 8K screen and some room. The sizes
// are the peer's, so each decoder checks them before it allocates.
inline constexpr uint64_t kLargestPicture = uint64_t{8192} * 8192;
constexpr bool within_largest_picture(uint64_t width, uint64_t height) {
  return width <= kLargestPicture && height <= kLargestPicture && width * height <= kLargestPicture;
}

// The bytes a picture of this size and format needs in memory, or nothing when that does not fit in 64 bits.
std::optional<uint64_t> frame_bytes(FrameFormat format, uint32_t width, uint32_t height);

// The colour description that a stream's parameter sets announce, as ITU-T H.273 code points.
struct StreamColour {
  uint8_t primaries = 2;  // 2 is unspecified
  uint8_t transfer = 2;
  uint8_t matrix = 2;
  bool full_range = false;

  bool operator==(const StreamColour&) const = default;
  bool hdr10() const { return primaries == 9 && transfer == 16; }
};

// An optional colour as the four bytes the colour slot keeps: full range (0, 1, or 2 for none), then the three
// code points.
std::array<uint8_t, 4> pack_colour(const std::optional<StreamColour>& colour);

struct CpuFrame {
  Bytes bytes;
  uint64_t pts_ms = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  FrameFormat format = FrameFormat::Bgra8;
};

// Keeps one pool slot, with its texture and handle, from being rewritten or closed while a frame of it is queued or
// shown; the pool picks only slots that no frame holds.
using SlotLease = std::shared_ptr<const void>;

// A picture that stays in a shareable GPU texture. The pool that made it owns the handle; the frame only names it,
// with the pool's build number, so that a rebuilt pool that reuses a handle value is told apart.
struct TextureFrame {
  uint64_t handle = 0;
  uint64_t generation = 0;
  SlotLease lease;
  uint32_t width = 0;
  uint32_t height = 0;
  FrameFormat format = FrameFormat::Nv12;
  uint64_t pts_ms = 0;
};

// The three plane textures (Y, Cb, Cr, each full size) of one slot of a 4:4:4 decoder's pool.
struct PlanesFrame {
  std::array<uint64_t, 3> handles{};
  uint64_t generation = 0;
  SlotLease lease;
  uint32_t width = 0;
  uint32_t height = 0;
  bool ten_bit = false;
  uint64_t pts_ms = 0;
};

using DecodedFrame = std::variant<CpuFrame, TextureFrame, PlanesFrame>;

// Why a decoder handed out no picture; the decoder that declined chooses the value, and 2 is never one.
struct NoPicture {
  uint8_t reason = 0;
};
inline constexpr uint8_t kNothingYet = 1;  // nothing to decode, or the decoder holds the picture back

using DecodeResult = std::expected<DecodedFrame, NoPicture>;

inline std::unexpected<NoPicture> no_picture(uint8_t reason = 0) { return std::unexpected(NoPicture{reason}); }

}  // namespace tavrel::video

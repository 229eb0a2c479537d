#include "playback/video/decoded_frame.hpp"

#include "common/base/panic.hpp"

namespace tavrel::video {

std::string_view format_name(FrameFormat format) {
  constexpr EnumTable<FrameFormat> names({"Bgra8", "Nv12", "P010", "Nv24", "P410"});
  return names[format];
}

std::optional<uint64_t> frame_bytes(FrameFormat format, uint32_t width, uint32_t height) {
  // The sides come from the host; in 128 bits no product of two of them and a small factor can wrap.
  using Wide = unsigned __int128;
  const Wide pixels = Wide{width} * height;
  const Wide chroma = 2 * (Wide{width / 2 + width % 2} * (height / 2 + height % 2));
  Wide total = 0;
  switch (format) {
    case FrameFormat::Bgra8:
      total = pixels * 4;
      break;
    case FrameFormat::Nv12:
      total = pixels + chroma;
      break;
    case FrameFormat::P010:
      total = (pixels + chroma) * 2;
      break;
    case FrameFormat::Nv24:
      total = pixels * 3;
      break;
    case FrameFormat::P410:
      total = pixels * 6;
      break;
    default:
      panic("frame format out of range");
  }
  if (total > UINT64_MAX) return std::nullopt;
  return static_cast<uint64_t>(total);
}

std::array<uint8_t, 4> pack_colour(const std::optional<StreamColour>& colour) {
  if (!colour) return {2, 0, 0, 0};
  return {static_cast<uint8_t>(colour->full_range ? 1 : 0), colour->primaries, colour->transfer, colour->matrix};
}

}  // namespace tavrel::video

#include "playback/video/rle.hpp"

namespace tavrel::video {
namespace {

// Bytes per pixel of the expanded picture: Nv12 and P010 carry their luma plane only.
constexpr uint64_t kExpansion[] = {4, 1, 2, 3, 6};

}  // namespace

DecodeResult decode_rle(const wire::EncodedPacket& packet) {
  const ByteView data = packet.data.view();
  if (data.empty()) return no_picture(kNothingYet);
  if (data[0] >= kFrameFormatCount) return no_picture();
  if (data.size() % 2 == 0) return no_picture(kNothingYet);
  const auto format = static_cast<FrameFormat>(data[0]);
  const ByteView pairs = data.subspan(1);

  // The sizes are the peer's: the picture and the expanded length are checked before anything is allocated, so a
  // small payload that claims a huge picture costs nothing. Runs of 255 let a 64 MiB packet claim some 8.5 GB.
  if (!within_largest_picture(packet.width, packet.height)) return no_picture();
  using Wide = unsigned __int128;
  const Wide expected = Wide{packet.width} * packet.height * kExpansion[data[0]];
  uint64_t expanded = 0;
  for (size_t i = 0; i < pairs.size(); i += 2) expanded += pairs[i];
  if (Wide{expanded} != expected) return no_picture();

  Bytes bytes;
  bytes.reserve(expanded);
  for (size_t i = 0; i < pairs.size(); i += 2) bytes.insert(bytes.end(), pairs[i], pairs[i + 1]);
  return CpuFrame{std::move(bytes), packet.pts_ms, packet.width, packet.height, format};
}

}  // namespace tavrel::video

#include "playback/video/mjpeg.hpp"

#include <turbojpeg.h>

#include <memory>

namespace tavrel::video {
namespace {

// The decoder's own bound on a side; the area is held to the largest picture as well, since 16384 x 16384 would be
// 1 GiB of pixels from a packet of a few MB.
constexpr int kLargestSide = 16384;

struct JpegHandleDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};

}  // namespace

DecodeResult decode_mjpeg(const wire::EncodedPacket& packet) {
  const std::unique_ptr<void, JpegHandleDeleter> decoder(tjInitDecompress());
  if (!decoder) return no_picture();
  // The library only reads the packet's bytes, through a pointer that older versions declare writable.
  auto* data = const_cast<unsigned char*>(packet.data.data());
  const auto size = static_cast<unsigned long>(packet.data.size());
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colour_space = 0;
  if (tjDecompressHeader3(decoder.get(), data, size, &width, &height, &subsampling, &colour_space) != 0) {
    return no_picture();
  }
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return no_picture();
  if (!within_largest_picture(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) return no_picture();
  if (static_cast<uint32_t>(width) != packet.width || static_cast<uint32_t>(height) != packet.height) {
    return no_picture();
  }
  Bytes bytes(uint64_t{packet.width} * packet.height * 4);
  // A warning (a damaged but finished picture) still gives every pixel; only a hard error loses it.
  if (tjDecompress2(decoder.get(), data, size, bytes.data(), width, width * 4, height, TJPF_BGRA, 0) != 0 &&
      tjGetErrorCode(decoder.get()) != TJERR_WARNING) {
    return no_picture();
  }
  for (size_t alpha = 3; alpha < bytes.size(); alpha += 4) bytes[alpha] = 255;
  return CpuFrame{std::move(bytes), packet.pts_ms, packet.width, packet.height, FrameFormat::Bgra8};
}

}  // namespace tavrel::video

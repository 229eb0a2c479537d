// The test codec's packets: the picture's size as the host announces it (one byte each, so that whole pictures
// are within reach), then the payload. A picture that decodes must convert to RGBA, or be refused, without reading
// past its bytes.
#include "playback/video/rle.hpp"

#include "fuzz/fuzz_target.hpp"
#include "playback/video/rgba_conversion.hpp"

TAVREL_FUZZ_TARGET(rle) {
  using namespace tavrel;
  if (input.size() < 2) return;
  const wire::EncodedPacket packet{
      .codec = VideoCodec::Rle, .width = input[0], .height = input[1], .data = SharedBytes(to_bytes(input.subspan(2)))};
  auto decoded = video::decode_rle(packet);
  if (!decoded) return;
  const auto* frame = std::get_if<video::CpuFrame>(&*decoded);
  FUZZ_CHECK(frame != nullptr);
  FUZZ_CHECK(frame->width == packet.width && frame->height == packet.height);
  if (auto rgba = video::frame_to_rgba(*frame)) FUZZ_CHECK(rgba->size() == uint64_t{frame->width} * frame->height * 4);
}

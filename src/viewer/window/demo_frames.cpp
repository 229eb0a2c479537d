#include "viewer/window/demo_frames.hpp"

#include <algorithm>

#include "playback/video/rle.hpp"

namespace tavrel::window {

video::CpuFrame demo_picture(uint32_t width, uint32_t height, uint64_t time_ms) {
  video::CpuFrame picture{.bytes = Bytes(size_t{width} * height * 4),
                          .pts_ms = time_ms,
                          .width = width,
                          .height = height,
                          .format = video::FrameFormat::Bgra8};
  const auto t = static_cast<uint8_t>(time_ms);
  uint8_t* pixel = picture.bytes.data();
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x, pixel += 4) {
      pixel[0] = static_cast<uint8_t>(t + x);
      pixel[1] = static_cast<uint8_t>(t + y);
      pixel[2] = t;
      pixel[3] = 255;
    }
  }
  return picture;
}

wire::EncodedPacket rle_pack(const video::CpuFrame& picture, uint64_t rung) {
  Bytes payload{static_cast<uint8_t>(picture.format)};
  const ByteView bytes = picture.bytes;
  for (size_t at = 0; at < bytes.size();) {
    const uint8_t value = bytes[at];
    const size_t longest = std::min<size_t>(255, bytes.size() - at);
    size_t run = 1;
    while (run < longest && bytes[at + run] == value) ++run;
    payload.push_back(static_cast<uint8_t>(run));
    payload.push_back(value);
    at += run;
  }
  return {.pts_ms = picture.pts_ms,
          .keyframe = true,
          .rung = rung,
          .codec = VideoCodec::Rle,
          .width = picture.width,
          .height = picture.height,
          .timings = {},
          .data = SharedBytes(std::move(payload)),
          .monitor_id = 0};
}

std::optional<video::DecodedFrame> DemoFrames::next() {
  const video::CpuFrame picture = demo_picture(width_, height_, time_ms_);
  time_ms_ += kStepMs;
  auto decoded = video::decode_rle(rle_pack(picture, media::kTopVideoRung));  // the ladder's top rung
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace tavrel::window

#pragma once

#include <cstdint>
#include <optional>

#include "common/base/bytes.hpp"
#include "playback/video/decoded_frame.hpp"
#include "stream/media/video_ladder.hpp"
#include "stream/wire/encoded_packet.hpp"

// The demo window's pictures: a moving gradient that goes the way a host's pictures go, packed as the host packs
// the run-length test codec and opened by the viewer's own decoder. Plain code, on the window's thread.
namespace tavrel::window {

// The gradient at `time_ms`: blue follows the column, green the row, red the time; all shift as time goes on.
video::CpuFrame demo_picture(uint32_t width, uint32_t height, uint64_t time_ms);

// The picture as one keyframe of the run-length codec: the format byte, then (count, value) pairs of runs of at
// most 255 equal bytes.
wire::EncodedPacket rle_pack(const video::CpuFrame& picture, uint64_t rung);

class DemoFrames {
 public:
  static constexpr uint64_t kStepMs = 16;

  DemoFrames(uint32_t width, uint32_t height) : width_(width), height_(height) {}

  // The next picture, through the decoder; none when the decoder refuses it.
  std::optional<video::DecodedFrame> next();

 private:
  uint32_t width_;
  uint32_t height_;
  uint64_t time_ms_ = 0;
};

}  // namespace tavrel::window

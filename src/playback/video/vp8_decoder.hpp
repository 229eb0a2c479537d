#pragma once

#include <memory>
#include <string>

#include "common/base/error.hpp"
#include "playback/video/decoded_frame.hpp"
#include "playback/video/frame_buffers.hpp"
#include "stream/wire/encoded_packet.hpp"

// VP8 through libvpx, for one monitor's stream, on the decode thread.
namespace tavrel::video {

std::string vpx_error_text(int code);

class Vp8Decoder {
 public:
  // Pictures are written into `buffers`' memory when there are buffers.
  static Result<Vp8Decoder> open(std::shared_ptr<FrameBuffers> buffers = nullptr);

  Vp8Decoder(Vp8Decoder&&) noexcept;
  Vp8Decoder& operator=(Vp8Decoder&&) noexcept;
  ~Vp8Decoder();

  // Nv12. Until the first keyframe libvpx refuses every frame, which is how the stream is joined mid-way.
  DecodeResult decode(const wire::EncodedPacket& packet);

 private:
  struct Context;
  Vp8Decoder(std::unique_ptr<Context> context, std::shared_ptr<FrameBuffers> buffers);

  std::unique_ptr<Context> context_;
  std::shared_ptr<FrameBuffers> buffers_;
  bool first_frame_seen_ = false;
};

}  // namespace tavrel::video

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/base/error.hpp"
#include "playback/video/decoded_frame.hpp"
#include "playback/video/frame_buffers.hpp"
#include "stream/wire/encoded_packet.hpp"

struct Dav1dContext;

// AV1 in software, for one monitor's stream, on the decode thread.
namespace tavrel::video {

class Av1Decoder {
 public:
  // 8-bit pictures are written into `buffers`' memory when there are buffers.
  static Result<Av1Decoder> open(std::shared_ptr<FrameBuffers> buffers = nullptr);

  // Nv12 for 8-bit pictures, P010 for 10-bit 4:2:0.
  DecodeResult decode(const wire::EncodedPacket& packet);

  // The colour of the last picture's sequence header; none before the first picture.
  const std::optional<StreamColour>& colour() const { return colour_; }

 private:
  struct ContextCloser {
    void operator()(Dav1dContext* context) const;
  };

  Av1Decoder(Dav1dContext* context, std::shared_ptr<FrameBuffers> buffers)
      : context_(context), buffers_(std::move(buffers)) {}

  std::unique_ptr<Dav1dContext, ContextCloser> context_;
  std::shared_ptr<FrameBuffers> buffers_;
  std::optional<StreamColour> colour_;
};

}  // namespace tavrel::video

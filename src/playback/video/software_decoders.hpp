#pragma once

#include <memory>
#include <optional>

#include "playback/video/av1_decoder.hpp"
#include "playback/video/decoded_frame.hpp"
#include "playback/video/vp8_decoder.hpp"
#include "stream/wire/encoded_packet.hpp"

// The decoders that run on the CPU, for one monitor's stream, on the decode thread: AV1 and VP8 are made on their
// first packet and never tried again once they failed to open; MJPEG and RLE pictures stand alone.
namespace tavrel::video {

class SoftwareDecoders {
 public:
  SoftwareDecoders() = default;
  // AV1 and VP8 write their pictures into the memory of `buffers`.
  explicit SoftwareDecoders(std::shared_ptr<FrameBuffers> buffers) : buffers_(std::move(buffers)) {}

  // Any codec but H.264 and HEVC; what has no decoder of its own is judged as RLE.
  DecodeResult decode(const wire::EncodedPacket& packet);

  // The AV1 stream's colour as its last picture stated it.
  std::optional<StreamColour> av1_colour() const { return av1_ ? av1_->colour() : std::nullopt; }

 private:
  std::shared_ptr<FrameBuffers> buffers_;
  std::optional<Av1Decoder> av1_;
  std::optional<Vp8Decoder> vp8_;
  bool av1_failed_ = false;
  bool vp8_failed_ = false;
};

}  // namespace tavrel::video

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/base/error.hpp"
#include "playback/video/decoded_frame.hpp"
#include "stream/wire/encoded_packet.hpp"

struct Dav1dContext;

// AV1 in software, for one monitor's stream, on the decode thread.
namespace tavrel::video {

class Av1Decoder {
 public:
  static Result<Av1Decoder> open();

  // Nv12 for 8-bit pictures, P010 for 10-bit 4:2:0.
  DecodeResult decode(const wire::EncodedPacket& packet);

  // The colour of the last picture's sequence header; none before the first picture.
  const std::optional<StreamColour>& colour() const { return colour_; }

 private:
  struct ContextCloser {
    void operator()(Dav1dContext* context) const;
  };

  explicit Av1Decoder(Dav1dContext* context) : context_(context) {}

  std::unique_ptr<Dav1dContext, ContextCloser> context_;
  std::optional<StreamColour> colour_;
};

}  // namespace tavrel::video

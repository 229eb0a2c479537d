#pragma once

#include <memory>
#include <string>

#include "common/base/error.hpp"
#include "playback/video/decode_settings.hpp"
#include "playback/video/decoded_frame.hpp"
#include "stream/wire/encoded_packet.hpp"

// A decoder of HEVC 4:4:4, which Media Foundation does not decode. Owned by one monitor's stream decoder, on the
// decode thread.
namespace tavrel::video {

class FullChromaDecoder {
 public:
  virtual ~FullChromaDecoder() = default;
  virtual DecodeResult decode(const wire::EncodedPacket& packet) = 0;
};

// NVIDIA's video decoder, reading pictures back as Nv24 or P410; the failure says why it cannot be had.
Result<std::unique_ptr<FullChromaDecoder>> open_nvdec_decoder(const DecodeSettings& settings);

// The graphics adapter's own decoder through Direct3D 11 video, also reading back as Nv24 or P410; the decoder's
// adapter name comes with it.
struct OpenedDxva {
  std::unique_ptr<FullChromaDecoder> decoder;
  std::string adapter;
};
Result<OpenedDxva> open_dxva_decoder(const DecodeSettings& settings);

}  // namespace tavrel::video

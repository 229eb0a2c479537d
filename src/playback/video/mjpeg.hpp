#pragma once

#include "playback/video/decoded_frame.hpp"
#include "stream/wire/encoded_packet.hpp"

namespace tavrel::video {

// One JPEG picture as Bgra8. It must be the size the packet announces; refusals are silent.
DecodeResult decode_mjpeg(const wire::EncodedPacket& packet);

}  // namespace tavrel::video

#pragma once

#include "playback/video/decoded_frame.hpp"
#include "stream/wire/encoded_packet.hpp"

namespace tavrel::video {

// The test codec: a FrameFormat byte, then (count, value) pairs that expand to the packet's whole picture. Also
// what any codec without a decoder of its own is judged by.
DecodeResult decode_rle(const wire::EncodedPacket& packet);

}  // namespace tavrel::video

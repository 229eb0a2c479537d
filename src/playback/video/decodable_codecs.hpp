#pragma once

#include <vector>

#include "common/base/video_codec.hpp"
#include "playback/video/decode_settings.hpp"

namespace tavrel::video {

// What this computer decodes now, best first: H.264 and HEVC when a Media Foundation decoder for them opens (each
// is opened and closed again), then VP8, AV1 and MJPEG, which are built in. Asked afresh at each call.
std::vector<CodecSupport> decodable_codecs(const DecodeSettings& settings);

}  // namespace tavrel::video

#pragma once

#include <cstdint>
#include <string_view>

#include "common/base/enum_table.hpp"

// The video codecs that a host and this viewer name to each other. The index is the codec's number on the wire,
// in the broker's messages and in the media stream alike.
namespace tavrel {

enum class VideoCodec : uint8_t { Av1, Hevc, H264, Mjpeg, Rle, Qoi, Vp8, Last = Vp8 };
inline constexpr uint32_t kVideoCodecCount = kEnumCount<VideoCodec>;

enum class CodecTier : uint8_t { Hardware, Software };

// A codec this computer decodes, and how.
struct CodecSupport {
  VideoCodec codec = VideoCodec::H264;
  CodecTier tier = CodecTier::Software;

  bool operator==(const CodecSupport&) const = default;
};

// "Av1", "Hevc", "H264", "Mjpeg", "Rle", "Qoi", "Vp8".
constexpr std::string_view debug_name(VideoCodec codec) {
  constexpr EnumTable<VideoCodec> names({"Av1", "Hevc", "H264", "Mjpeg", "Rle", "Qoi", "Vp8"});
  return names[codec];
}

}  // namespace tavrel

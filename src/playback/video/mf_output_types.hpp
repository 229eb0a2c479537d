#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/video_codec.hpp"
#include "playback/video/decode_settings.hpp"

// What pictures this computer's Media Foundation decoder offers for a codec, for the capability report. The listing
// opens a real decoder and decodes nothing; any thread may ask.
namespace tavrel::video {

struct OutputTypeListing {
  std::vector<std::string> names;  // ascending, without repeats
  bool p010_accepted = false;      // the decoder took a P010 output type

  bool operator==(const OutputTypeListing&) const = default;
};

// A Media Foundation subtype, field by field as the system lays a GUID out.
struct SubtypeGuid {
  uint32_t data1 = 0;  // the FourCC, its first character in the lowest byte
  uint16_t data2 = 0, data3 = 0;
  std::array<uint8_t, 8> data4{};
};

// "NV12 (8-bit 4:2:0)" and the like by the FourCC alone; any other as its printable characters and the whole GUID.
std::string output_type_name(const SubtypeGuid& subtype);

// Sorts the names and drops repeats.
void tidy_listing(OutputTypeListing& listing);

// A 1920x1080 stream of the codec (H264 or Hevc; ten_bit asks for Main 10) given to a new decoder: the output types
// it offers, and whether it takes P010. A failure is the opening's or a Media Foundation call's.
Result<OutputTypeListing> list_output_types(VideoCodec codec, bool ten_bit, const DecodeSettings& settings);

}  // namespace tavrel::video

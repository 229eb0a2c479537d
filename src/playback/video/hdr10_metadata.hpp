#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "common/base/bytes.hpp"

// HDR10 static metadata as a stream announces it ahead of its pictures: HEVC in prefix SEI messages, AV1 in metadata
// OBUs. Both readers answer in the units of the HEVC messages, so the same mastering data read from either codec
// compares equal. They are pure functions of the bytes, never fail outwardly (malformed data ends the walk and what
// was read before stands) and may run on any thread.
namespace tavrel::video {

struct Chromaticity {
  uint16_t x = 0;  // CIE 1931, in units of 0.00002
  uint16_t y = 0;

  bool operator==(const Chromaticity&) const = default;
};

struct MasteringDisplay {
  std::array<Chromaticity, 3> display_primaries{};  // in the HEVC message's order: green, blue, red
  Chromaticity white_point;
  uint32_t max_luminance = 0;  // in units of 0.0001 cd/m²
  uint32_t min_luminance = 0;

  bool operator==(const MasteringDisplay&) const = default;
};

struct ContentLightLevel {
  uint16_t max_content_light_level = 0;  // cd/m²
  uint16_t max_frame_average_light_level = 0;

  bool operator==(const ContentLightLevel&) const = default;
};

// At least one of the two is present.
struct Hdr10Metadata {
  std::optional<MasteringDisplay> mastering;
  std::optional<ContentLightLevel> content_light;

  bool operator==(const Hdr10Metadata&) const = default;
};

// An HEVC packet in Annex B form; only prefix SEI units before the first slice count.
std::optional<Hdr10Metadata> hevc_hdr10_metadata(ByteView packet);

// An AV1 temporal unit as a sequence of OBUs; only metadata OBUs before the first frame header, tile group or frame
// count.
std::optional<Hdr10Metadata> av1_hdr10_metadata(ByteView temporal_unit);

}  // namespace tavrel::video

#pragma once

#include <cstdint>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/video_codec.hpp"
#include "playback/video/annex_b.hpp"
#include "stream/wire/encoded_packet.hpp"

// The streams under fixtures/, made by ffmpeg (fixtures/make.sh), built into the test program, and cut into the
// packets a host would send.
namespace tavrel::video::fixtures {

#define TAVREL_FIXTURE(symbol)                   \
  extern "C" const unsigned char symbol[];       \
  extern "C" const unsigned char symbol##_end[]; \
  inline ByteView symbol##_bytes() { return {symbol, static_cast<size_t>(symbol##_end - symbol)}; }
TAVREL_FIXTURE(fixture_vp8_ivf)
TAVREL_FIXTURE(fixture_vp8_nv12)
TAVREL_FIXTURE(fixture_av1_ivf)
TAVREL_FIXTURE(fixture_av1_nv12)
TAVREL_FIXTURE(fixture_av1_10bit_ivf)
TAVREL_FIXTURE(fixture_av1_10bit_p010)
TAVREL_FIXTURE(fixture_h264_264)
TAVREL_FIXTURE(fixture_h264_nv12)
TAVREL_FIXTURE(fixture_mjpeg_jpg)
TAVREL_FIXTURE(fixture_mjpeg_rgba)
TAVREL_FIXTURE(fixture_hdr10_265)
TAVREL_FIXTURE(fixture_yuv444_265)
TAVREL_FIXTURE(fixture_hdr10_sei_265)
TAVREL_FIXTURE(fixture_hdr10_meta_ivf)
TAVREL_FIXTURE(fixture_hevc444_8_265)
TAVREL_FIXTURE(fixture_hevc444_8_trace)
TAVREL_FIXTURE(fixture_hevc444_10_265)
TAVREL_FIXTURE(fixture_hevc444_10_trace)
#undef TAVREL_FIXTURE

// The frames of an IVF file: a 32-byte header, then each frame's 4-byte length, 8-byte time and bytes.
inline std::vector<ByteView> ivf_frames(ByteView file) {
  std::vector<ByteView> frames;
  size_t at = 32;
  while (at + 12 <= file.size()) {
    const uint32_t length = load_le<uint32_t>(&file[at]);
    at += 12;
    if (length > file.size() - at) break;
    frames.push_back(file.subspan(at, length));
    at += length;
  }
  return frames;
}

// An Annex B stream's access units, each starting at an access unit delimiter.
inline std::vector<ByteView> access_units(ByteView stream) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 4 < stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 0 && stream[i + 3] == 1 &&
        (stream[i + 4] & 0x1F) == 9) {
      starts.push_back(i);
    }
  }
  std::vector<ByteView> units;
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : stream.size();
    units.push_back(stream.subspan(starts[k], end - starts[k]));
  }
  return units;
}

// The stream's pictures, each with the parameter sets before it, as a host sends them.
inline std::vector<Bytes> pictures_of(ByteView stream) {
  std::vector<Bytes> pictures;
  Bytes current;
  bool has_slice = false;
  for (ByteView unit : annexb::split_nal_units(stream)) {
    const uint8_t type = unit[0] >> 1 & 0x3F;
    const bool starts_picture = type < 32 ? (unit[2] & 0x80) != 0 : type <= 34;
    if (starts_picture && has_slice) {
      pictures.push_back(std::move(current));
      current.clear();
      has_slice = false;
    }
    append(current, Bytes{0, 0, 0, 1});
    append(current, unit);
    has_slice = has_slice || type < 32;
  }
  if (has_slice) pictures.push_back(std::move(current));
  return pictures;
}

inline wire::EncodedPacket packet_of(VideoCodec codec, ByteView data, uint32_t width, uint32_t height,
                                     uint64_t pts_ms = 1, uint16_t monitor = 0) {
  wire::EncodedPacket packet;
  packet.codec = codec;
  packet.data = SharedBytes(to_bytes(data));
  packet.width = width;
  packet.height = height;
  packet.pts_ms = pts_ms;
  packet.monitor_id = monitor;
  return packet;
}

// The largest difference between two pictures' bytes; SIZE_MAX when their lengths differ.
inline size_t largest_difference(ByteView a, ByteView b) {
  if (a.size() != b.size()) return SIZE_MAX;
  size_t most = 0;
  for (size_t i = 0; i < a.size(); ++i) most = std::max<size_t>(most, a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
  return most;
}

}  // namespace tavrel::video::fixtures

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/base/bytes.hpp"
#include "playback/video/decoded_frame.hpp"

// H.264 and HEVC packets as Annex B byte streams, and the few facts the viewer reads out of their parameter sets
// beside the real decoder. Nothing here fails outwardly: malformed input means that nothing was found. Every
// function is pure and may run on any thread.
namespace tavrel::video::annexb {

// The NAL units of a byte stream, without start codes, as views into it. Bytes before the first start code are
// ignored, empty units left out.
std::vector<ByteView> split_nal_units(ByteView stream);

// A NAL payload with its emulation-prevention bytes removed.
Bytes unescape_rbsp(ByteView payload);

// Bits most significant first, with exp-Golomb codes. A read past the end yields nothing and leaves the position
// wherever it got to.
class BitReader {
 public:
  explicit BitReader(ByteView bytes) : bytes_(bytes) {}

  std::optional<uint32_t> read_bits(uint32_t count);  // 1 to 8 bits
  bool skip_bits(uint64_t count);
  std::optional<uint32_t> read_ue();
  std::optional<int32_t> read_se();

  uint64_t position() const { return position_; }
  uint64_t size_bits() const { return uint64_t{bytes_.size()} * 8; }
  bool seek(uint64_t position);

 private:
  std::optional<uint32_t> read_bit();

  ByteView bytes_;
  uint64_t position_ = 0;
};

// The colour description of video usability information, from its first bit.
std::optional<StreamColour> vui_colour(BitReader& reader);

// One SPS unit each.
std::optional<StreamColour> h264_sps_colour(ByteView unit);
std::optional<StreamColour> hevc_sps_colour(ByteView unit);
std::optional<uint32_t> hevc_sps_chroma_format(ByteView unit);

// Packet-level readers: they look at a packet's start only.
std::optional<StreamColour> h264_stream_colour(ByteView packet);
std::optional<StreamColour> hevc_stream_colour(ByteView packet);

enum class HevcChroma : uint8_t { Not444, Is444, Unknown };
HevcChroma hevc_chroma_444(ByteView packet);

bool hevc_is_main10(const std::vector<ByteView>& units);

struct HevcParameterSets {
  std::optional<ByteView> vps;
  std::optional<ByteView> sps;
  std::optional<ByteView> pps;
};
HevcParameterSets hevc_parameter_sets(const std::vector<ByteView>& units);

}  // namespace tavrel::video::annexb

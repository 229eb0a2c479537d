#include "playback/video/annex_b.hpp"

#include <algorithm>
#include <array>

namespace tavrel::video::annexb {
namespace {

constexpr uint8_t kH264Sps = 7;
constexpr uint8_t kH264Pps = 8;
constexpr uint8_t kHevcVps = 32;
constexpr uint8_t kHevcSps = 33;
constexpr uint8_t kHevcPps = 34;
constexpr uint8_t kHevcDelimiter = 35;

uint8_t h264_type(ByteView unit) { return unit[0] & 0x1F; }
uint8_t hevc_type(ByteView unit) { return (unit[0] >> 1) & 0x3F; }

ByteView head(ByteView bytes, size_t most) { return bytes.first(std::min(bytes.size(), most)); }

constexpr StreamColour kUnspecified{};

// Bits 104 onwards of an HEVC SPS: past the profile, tier and level of every sub-layer. Leaves the reader at
// sps_seq_parameter_set_id; answers sps_max_sub_layers_minus1.
std::optional<uint32_t> skip_profile_tier_level(BitReader& reader, ByteView rbsp) {
  if (rbsp.size() * 8 < 104) return std::nullopt;
  const uint32_t sub_layers = (rbsp[0] >> 1) & 7;
  if (sub_layers == 0) {
    reader.seek(104);
    return sub_layers;
  }
  if (rbsp.size() < 14 || (sub_layers > 4 && rbsp.size() < 15)) return std::nullopt;
  const uint16_t flags = static_cast<uint16_t>((rbsp[13] << 8) | (sub_layers > 4 ? rbsp[14] : 0));
  uint64_t position = 120;
  for (uint32_t i = 0; i < sub_layers; ++i) {
    const bool profile = (flags >> (15 - 2 * i)) & 1;
    const bool level = (flags >> (14 - 2 * i)) & 1;
    position += (profile ? 88 : 0) + (level ? 8 : 0);
    if (position > reader.size_bits()) return std::nullopt;
  }
  reader.seek(position);
  return sub_layers;
}

// Reads sps_seq_parameter_set_id and chroma_format_idc.
std::optional<uint32_t> read_chroma_format(BitReader& reader) {
  if (!reader.read_ue()) return std::nullopt;
  const auto chroma = reader.read_ue();
  if (!chroma || *chroma >= 256) return std::nullopt;
  return chroma;
}

bool skip_h264_scaling_lists(BitReader& reader, uint32_t chroma_format) {
  const int lists = chroma_format == 3 ? 12 : 8;
  for (int list = 0; list < lists; ++list) {
    const auto present = reader.read_bits(1);
    if (!present) return false;
    if (*present == 0) continue;
    const int entries = list < 6 ? 16 : 64;
    int last = 8;
    int next = 8;
    for (int entry = 0; entry < entries; ++entry) {
      if (next != 0) {
        // delta_scale is -128 to 127; beyond that the SPS is damaged, and the sum below could overflow.
        const auto delta = reader.read_se();
        if (!delta || *delta < -128 || *delta > 127) return false;
        next = ((last + *delta) % 256 + 256) % 256;
      }
      if (next != 0) last = next;
    }
  }
  return true;
}

bool is_high_profile(uint8_t profile) {
  constexpr std::array<uint8_t, 13> high = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
  return std::ranges::contains(high, profile);
}

bool skip_ue(BitReader& reader, int count) {
  for (int i = 0; i < count; ++i) {
    if (!reader.read_ue()) return false;
  }
  return true;
}

bool skip_h264_frame_layout(BitReader& reader) {
  if (!reader.read_ue()) return false;  // log2_max_frame_num_minus4
  const auto order_type = reader.read_ue();
  if (!order_type) return false;
  if (*order_type == 0) {
    if (!reader.read_ue()) return false;
  } else if (*order_type == 1) {
    if (!reader.skip_bits(1) || !reader.read_se() || !reader.read_se()) return false;
    const auto cycle = reader.read_ue();
    if (!cycle || *cycle >= 256) return false;
    for (uint32_t i = 0; i < *cycle; ++i) {
      if (!reader.read_se()) return false;
    }
  } else if (*order_type != 2) {
    return false;
  }
  if (!reader.read_ue() || !reader.skip_bits(1) || !skip_ue(reader, 2)) return false;
  const auto frame_mbs_only = reader.read_bits(1);
  if (!frame_mbs_only) return false;
  if (*frame_mbs_only == 0 && !reader.skip_bits(1)) return false;
  if (!reader.skip_bits(1)) return false;  // direct_8x8_inference_flag
  const auto cropping = reader.read_bits(1);
  if (!cropping) return false;
  return *cropping == 0 || skip_ue(reader, 4);
}

bool skip_short_term_sets(BitReader& reader) {
  const auto sets = reader.read_ue();
  if (!sets || *sets > 64) return false;
  std::array<uint32_t, 65> delta_pocs{};
  for (uint32_t i = 0; i < *sets; ++i) {
    bool predicted = false;
    if (i > 0) {
      const auto flag = reader.read_bits(1);
      if (!flag) return false;
      predicted = *flag == 1;
    }
    if (predicted) {
      if (!reader.skip_bits(1) || !reader.read_ue()) return false;
      uint32_t kept = 0;
      for (uint32_t j = 0; j <= delta_pocs[i - 1]; ++j) {
        const auto used = reader.read_bits(1);
        if (!used) return false;
        bool counted = *used == 1;
        if (!counted) {
          const auto use_delta = reader.read_bits(1);
          if (!use_delta) return false;
          counted = *use_delta == 1;
        }
        kept += counted ? 1 : 0;
      }
      delta_pocs[i] = kept;
    } else {
      const auto negative = reader.read_ue();
      const auto positive = negative ? reader.read_ue() : std::nullopt;
      if (!positive || *negative > 16 || *positive > 16) return false;
      for (uint32_t j = 0; j < *negative + *positive; ++j) {
        if (!reader.read_ue() || !reader.skip_bits(1)) return false;
      }
      delta_pocs[i] = *negative + *positive;
    }
  }
  return true;
}

// The first unit at least two bytes long of one HEVC type, in the packet's first 512 bytes, once its first 16
// bytes show that it begins with parameter sets.
std::optional<ByteView> leading_hevc_sps(ByteView packet) {
  const auto first = split_nal_units(head(packet, 16));
  if (first.empty() || first[0].size() < 2) return std::nullopt;
  const uint8_t type = hevc_type(first[0]);
  if (type != kHevcVps && type != kHevcSps && type != kHevcDelimiter) return std::nullopt;
  for (ByteView unit : split_nal_units(head(packet, 512))) {
    if (unit.size() >= 2 && hevc_type(unit) == kHevcSps) return unit;
  }
  return std::nullopt;
}

}  // namespace

std::vector<ByteView> split_nal_units(ByteView stream) {
  struct StartCode {
    size_t begin;
    size_t payload;
  };
  std::vector<StartCode> codes;
  size_t at = 0;
  while (stream.size() - at >= 3) {
    if (stream[at] == 0 && stream[at + 1] == 0 && stream[at + 2] == 1) {
      codes.push_back({at, at + 3});
      at += 3;
    } else if (stream.size() - at >= 4 && stream[at] == 0 && stream[at + 1] == 0 && stream[at + 2] == 0 &&
               stream[at + 3] == 1) {
      codes.push_back({at, at + 4});
      at += 4;
    } else {
      ++at;
    }
  }
  std::vector<ByteView> units;
  for (size_t i = 0; i < codes.size(); ++i) {
    const size_t end = i + 1 < codes.size() ? codes[i + 1].begin : stream.size();
    if (end > codes[i].payload) units.push_back(stream.subspan(codes[i].payload, end - codes[i].payload));
  }
  return units;
}

Bytes unescape_rbsp(ByteView payload) {
  Bytes out;
  out.reserve(payload.size());
  int zeros = 0;
  for (uint8_t byte : payload) {
    if (byte == 3 && zeros >= 2) {
      zeros = 0;
      continue;
    }
    out.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return out;
}

std::optional<uint32_t> BitReader::read_bit() {
  if (position_ >= size_bits()) return std::nullopt;
  const uint32_t bit = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1;
  ++position_;
  return bit;
}

std::optional<uint32_t> BitReader::read_bits(uint32_t count) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const auto bit = read_bit();
    if (!bit) return std::nullopt;
    value = (value << 1) | *bit;
  }
  return value;
}

bool BitReader::skip_bits(uint64_t count) {
  if (count > size_bits() - position_) {
    position_ = size_bits();
    return false;
  }
  position_ += count;
  return true;
}

bool BitReader::seek(uint64_t position) {
  if (position > size_bits()) return false;
  position_ = position;
  return true;
}

std::optional<uint32_t> BitReader::read_ue() {
  uint32_t zeros = 0;
  while (true) {
    const auto bit = read_bit();
    if (!bit) return std::nullopt;
    if (*bit == 1) break;
    if (++zeros > 31) return std::nullopt;
  }
  uint64_t suffix = 0;
  for (uint32_t i = 0; i < zeros; ++i) {
    const auto bit = read_bit();
    if (!bit) return std::nullopt;
    suffix = (suffix << 1) | *bit;
  }
  return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + suffix);
}

std::optional<int32_t> BitReader::read_se() {
  const auto k = read_ue();
  if (!k) return std::nullopt;
  const int64_t half = (int64_t{*k} + 1) / 2;
  return static_cast<int32_t>(*k % 2 == 1 ? half : -(int64_t{*k} / 2));
}

std::optional<StreamColour> vui_colour(BitReader& reader) {
  const auto aspect = reader.read_bits(1);
  if (!aspect) return std::nullopt;
  if (*aspect == 1) {
    const auto idc = reader.read_bits(8);
    if (!idc || (*idc == 255 && !reader.skip_bits(32))) return std::nullopt;
  }
  const auto overscan = reader.read_bits(1);
  if (!overscan || (*overscan == 1 && !reader.skip_bits(1))) return std::nullopt;
  const auto signal_type = reader.read_bits(1);
  if (!signal_type) return std::nullopt;
  if (*signal_type == 0) return kUnspecified;
  if (!reader.skip_bits(3)) return std::nullopt;
  const auto full_range = reader.read_bits(1);
  const auto described = full_range ? reader.read_bits(1) : std::nullopt;
  if (!described) return std::nullopt;
  StreamColour colour{.full_range = *full_range == 1};
  if (*described == 1) {
    const auto primaries = reader.read_bits(8);
    const auto transfer = primaries ? reader.read_bits(8) : std::nullopt;
    const auto matrix = transfer ? reader.read_bits(8) : std::nullopt;
    if (!matrix) return std::nullopt;
    colour.primaries = static_cast<uint8_t>(*primaries);
    colour.transfer = static_cast<uint8_t>(*transfer);
    colour.matrix = static_cast<uint8_t>(*matrix);
  }
  return colour;
}

std::optional<StreamColour> h264_sps_colour(ByteView unit) {
  if (unit.empty() || h264_type(unit) != kH264Sps) return std::nullopt;
  const Bytes rbsp = unescape_rbsp(unit.subspan(1));
  if (rbsp.size() < 4) return std::nullopt;
  BitReader reader(rbsp);
  const uint8_t profile = rbsp[0];
  reader.skip_bits(24);
  if (!reader.read_ue()) return std::nullopt;
  if (is_high_profile(profile)) {
    const auto chroma = reader.read_ue();
    if (!chroma || (*chroma == 3 && !reader.skip_bits(1))) return std::nullopt;
    if (!skip_ue(reader, 2) || !reader.skip_bits(1)) return std::nullopt;
    const auto scaling = reader.read_bits(1);
    if (!scaling || (*scaling == 1 && !skip_h264_scaling_lists(reader, *chroma))) return std::nullopt;
  }
  if (!skip_h264_frame_layout(reader)) return std::nullopt;
  const auto vui = reader.read_bits(1);
  if (!vui) return std::nullopt;
  return *vui == 1 ? vui_colour(reader) : kUnspecified;
}

std::optional<uint32_t> hevc_sps_chroma_format(ByteView unit) {
  if (unit.size() < 2 || hevc_type(unit) != kHevcSps) return std::nullopt;
  const Bytes rbsp = unescape_rbsp(unit.subspan(2, std::min<size_t>(unit.size(), 48) - 2));
  BitReader reader(rbsp);
  if (!skip_profile_tier_level(reader, rbsp)) return std::nullopt;
  return read_chroma_format(reader);
}

std::optional<StreamColour> hevc_sps_colour(ByteView unit) {
  if (unit.size() < 2 || hevc_type(unit) != kHevcSps) return std::nullopt;
  const Bytes rbsp = unescape_rbsp(unit.subspan(2));
  BitReader reader(rbsp);
  const auto sub_layers = skip_profile_tier_level(reader, rbsp);
  if (!sub_layers) return std::nullopt;
  const auto chroma = read_chroma_format(reader);
  if (!chroma || (*chroma == 3 && !reader.skip_bits(1))) return std::nullopt;
  if (!skip_ue(reader, 2)) return std::nullopt;  // picture width and height
  const auto window = reader.read_bits(1);
  if (!window || (*window == 1 && !skip_ue(reader, 4))) return std::nullopt;
  if (!skip_ue(reader, 2)) return std::nullopt;  // bit depths
  const auto poc_lsb_bits = reader.read_ue();
  if (!poc_lsb_bits || *poc_lsb_bits >= 13) return std::nullopt;
  const auto ordering_all = reader.read_bits(1);
  if (!ordering_all) return std::nullopt;
  for (uint32_t layer = *ordering_all == 1 ? 0 : *sub_layers; layer <= *sub_layers; ++layer) {
    if (!skip_ue(reader, 3)) return std::nullopt;
  }
  if (!skip_ue(reader, 6)) return std::nullopt;
  const auto scaling = reader.read_bits(1);
  if (!scaling) return std::nullopt;
  if (*scaling == 1) {
    const auto own_lists = reader.read_bits(1);
    if (!own_lists || *own_lists == 1) return std::nullopt;
  }
  if (!reader.skip_bits(2)) return std::nullopt;
  const auto pcm = reader.read_bits(1);
  if (!pcm) return std::nullopt;
  if (*pcm == 1 && (!reader.skip_bits(8) || !skip_ue(reader, 2) || !reader.skip_bits(1))) return std::nullopt;
  if (!skip_short_term_sets(reader)) return std::nullopt;
  const auto long_term = reader.read_bits(1);
  if (!long_term) return std::nullopt;
  if (*long_term == 1) {
    const auto count = reader.read_ue();
    if (!count || *count > 32) return std::nullopt;
    for (uint32_t i = 0; i < *count; ++i) {
      if (!reader.skip_bits(*poc_lsb_bits + 5)) return std::nullopt;  // lt_ref_pic_poc_lsb_sps and its used flag
    }
  }
  if (!reader.skip_bits(2)) return std::nullopt;
  const auto vui = reader.read_bits(1);
  if (!vui) return std::nullopt;
  return *vui == 1 ? vui_colour(reader) : kUnspecified;
}

std::optional<StreamColour> h264_stream_colour(ByteView packet) {
  const auto first = split_nal_units(head(packet, 16));
  if (first.empty() || first[0].empty()) return std::nullopt;
  const uint8_t type = h264_type(first[0]);
  if (type != kH264Sps && type != kH264Pps) return std::nullopt;
  for (ByteView unit : split_nal_units(head(packet, 512))) {
    if (!unit.empty() && h264_type(unit) == kH264Sps) return h264_sps_colour(unit);
  }
  return std::nullopt;
}

std::optional<StreamColour> hevc_stream_colour(ByteView packet) {
  const auto sps = leading_hevc_sps(packet);
  return sps ? hevc_sps_colour(*sps) : std::nullopt;
}

HevcChroma hevc_chroma_444(ByteView packet) {
  const auto sps = leading_hevc_sps(packet);
  const auto chroma = sps ? hevc_sps_chroma_format(*sps) : std::nullopt;
  if (!chroma) return HevcChroma::Unknown;
  return *chroma == 3 ? HevcChroma::Is444 : HevcChroma::Not444;
}

bool hevc_is_main10(const std::vector<ByteView>& units) {
  const auto sps = hevc_parameter_sets(units).sps;
  return sps && sps->size() >= 4 && ((*sps)[3] & 0x1F) == 2;
}

HevcParameterSets hevc_parameter_sets(const std::vector<ByteView>& units) {
  const auto first_of = [&](uint8_t type) -> std::optional<ByteView> {
    for (ByteView unit : units) {
      if (unit.size() >= 2 && hevc_type(unit) == type) return unit;
    }
    return std::nullopt;
  };
  return {first_of(kHevcVps), first_of(kHevcSps), first_of(kHevcPps)};
}

}  // namespace tavrel::video::annexb

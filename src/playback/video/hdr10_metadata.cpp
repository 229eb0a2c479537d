#include "playback/video/hdr10_metadata.hpp"

#include <algorithm>
#include <limits>

#include "playback/video/annex_b.hpp"

namespace tavrel::video {
namespace {

constexpr uint8_t kHevcPrefixSei = 39;
constexpr uint8_t kHevcFirstNonSlice = 32;
constexpr uint32_t kSeiMasteringDisplay = 137;
constexpr uint32_t kSeiContentLight = 144;
constexpr size_t kMasteringBytes = 24;
constexpr size_t kContentLightBytes = 4;

std::optional<Hdr10Metadata> answer(const Hdr10Metadata& found) {
  if (!found.mastering && !found.content_light) return std::nullopt;
  return found;
}

ContentLightLevel read_content_light(const uint8_t* at) { return {load_be<uint16_t>(at), load_be<uint16_t>(at + 2)}; }

// The offset of the first byte after the next 00 00 01 at or after `from`, or none.
std::optional<size_t> after_start_code(ByteView bytes, size_t from) {
  for (size_t at = from; at + 3 <= bytes.size(); ++at) {
    if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1) return at + 3;
  }
  return std::nullopt;
}

// An SEI type or size: the sum of its bytes up to the first that is not 0xFF.
std::optional<uint32_t> read_sei_number(ByteView rbsp, size_t& at) {
  uint64_t sum = 0;
  while (at < rbsp.size()) {
    const uint8_t byte = rbsp[at++];
    sum += byte;
    if (sum > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    if (byte != 0xFF) return static_cast<uint32_t>(sum);
  }
  return std::nullopt;
}

void read_sei_messages(ByteView unit, Hdr10Metadata& found) {
  const Bytes rbsp = annexb::unescape_rbsp(unit.subspan(2));
  size_t at = 0;
  while (rbsp.size() >= 2 && at < rbsp.size()) {
    const auto type = read_sei_number(rbsp, at);
    if (!type) return;
    const auto size = read_sei_number(rbsp, at);
    if (!size || *size > rbsp.size() - at) return;
    const uint8_t* payload = rbsp.data() + at;
    if (*type == kSeiMasteringDisplay && *size == kMasteringBytes) {
      MasteringDisplay mastering;
      for (size_t c = 0; c < 3; ++c) {
        mastering.display_primaries[c] = {load_be<uint16_t>(payload + 4 * c), load_be<uint16_t>(payload + 4 * c + 2)};
      }
      mastering.white_point = {load_be<uint16_t>(payload + 12), load_be<uint16_t>(payload + 14)};
      mastering.max_luminance = load_be<uint32_t>(payload + 16);
      mastering.min_luminance = load_be<uint32_t>(payload + 20);
      found.mastering = mastering;
    }
    if (*type == kSeiContentLight && *size == kContentLightBytes) found.content_light = read_content_light(payload);
    at += *size;
  }
}

// AV1's LEB128: at most eight bytes, seven bits each, least significant group first.
std::optional<uint64_t> read_leb128(ByteView bytes, size_t& at) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) {
    if (at >= bytes.size()) return std::nullopt;
    const uint8_t byte = bytes[at++];
    value |= uint64_t{byte & 0x7Fu} << (7 * i);
    if (!(byte & 0x80)) return value;
  }
  return std::nullopt;
}

// A metadata payload of `needed` bytes may be followed only by its trailing bits: 0x80, then zeros.
bool trailing_bits_only(ByteView rest) {
  if (rest.empty()) return true;
  return rest[0] == 0x80 && std::ranges::all_of(rest.subspan(1), [](uint8_t byte) { return byte == 0; });
}

// AV1's 0.16 chromaticity in units of 0.00002.
uint16_t av1_chromaticity(uint16_t value) { return static_cast<uint16_t>((uint32_t{value} * 50000 + 32768) >> 16); }

MasteringDisplay read_av1_mastering(const uint8_t* at) {
  std::array<Chromaticity, 3> red_green_blue;
  for (size_t i = 0; i < 3; ++i) {
    red_green_blue[i] = {av1_chromaticity(load_be<uint16_t>(at + 4 * i)),
                         av1_chromaticity(load_be<uint16_t>(at + 4 * i + 2))};
  }
  MasteringDisplay mastering;
  mastering.display_primaries = {red_green_blue[1], red_green_blue[2], red_green_blue[0]};
  mastering.white_point = {av1_chromaticity(load_be<uint16_t>(at + 12)), av1_chromaticity(load_be<uint16_t>(at + 14))};
  const uint64_t max_luminance = (uint64_t{load_be<uint32_t>(at + 16)} * 10000 + 128) >> 8;  // from 24.8
  mastering.max_luminance =
      static_cast<uint32_t>(std::min<uint64_t>(max_luminance, std::numeric_limits<uint32_t>::max()));
  mastering.min_luminance = static_cast<uint32_t>((uint64_t{load_be<uint32_t>(at + 20)} * 10000 + 8192) >> 14);
  return mastering;
}

void read_av1_metadata(ByteView obu, Hdr10Metadata& found) {
  constexpr uint64_t kContentLight = 1;
  constexpr uint64_t kMastering = 2;
  size_t at = 0;
  const auto type = read_leb128(obu, at);
  if (!type) return;
  const ByteView payload = obu.subspan(at);
  const size_t needed = *type == kContentLight ? kContentLightBytes : *type == kMastering ? kMasteringBytes : 0;
  if (needed == 0 || payload.size() < needed || !trailing_bits_only(payload.subspan(needed))) return;
  if (*type == kContentLight) found.content_light = read_content_light(payload.data());
  if (*type == kMastering) found.mastering = read_av1_mastering(payload.data());
}

}  // namespace

std::optional<Hdr10Metadata> hevc_hdr10_metadata(ByteView packet) {
  Hdr10Metadata found;
  auto start = after_start_code(packet, 0);
  while (start) {
    const auto next = after_start_code(packet, *start);
    size_t end = next ? *next - 3 : packet.size();
    // The zero before a four-byte start code belongs to that code, not to this unit.
    if (next && end > *start && packet[end - 1] == 0) --end;
    const ByteView unit = packet.subspan(*start, end - *start);
    if (unit.size() >= 2) {
      const uint8_t type = (unit[0] >> 1) & 0x3F;
      if (type < kHevcFirstNonSlice) break;
      if (type == kHevcPrefixSei) read_sei_messages(unit, found);
    }
    start = next;
  }
  return answer(found);
}

std::optional<Hdr10Metadata> av1_hdr10_metadata(ByteView temporal_unit) {
  constexpr uint8_t kMetadata = 5;
  Hdr10Metadata found;
  size_t at = 0;
  while (at < temporal_unit.size()) {
    const uint8_t header = temporal_unit[at];
    if (header & 0x80) break;
    at += (header & 0x04) ? 2 : 1;
    if (at > temporal_unit.size()) break;
    size_t size = temporal_unit.size() - at;
    if (header & 0x02) {
      const auto stated = read_leb128(temporal_unit, at);
      if (!stated || *stated > temporal_unit.size() - at) break;
      size = static_cast<size_t>(*stated);
    }
    const uint8_t type = header >> 3;
    if (type == 3 || type == 4 || type == 6) break;  // the picture has begun
    if (type == kMetadata) read_av1_metadata(temporal_unit.subspan(at, size), found);
    at += size;
  }
  return answer(found);
}

}  // namespace tavrel::video

#include "playback/video/mf_output_types.hpp"

#include <algorithm>
#include <format>
#include <string_view>

namespace tavrel::video {
namespace {

constexpr uint32_t fourcc(std::string_view code) {
  return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
         uint32_t(uint8_t(code[3])) << 24;
}

struct KnownType {
  uint32_t code;
  std::string_view name;
};
constexpr KnownType kKnown[] = {
    {fourcc("NV12"), "NV12 (8-bit 4:2:0)"},  {fourcc("YV12"), "YV12 (8-bit 4:2:0)"},
    {fourcc("Y410"), "Y410 (10-bit 4:4:4)"}, {fourcc("Y416"), "Y416 (16-bit 4:4:4)"},
    {fourcc("YUY2"), "YUY2 (8-bit 4:2:2)"},  {fourcc("IYUV"), "IYUV (8-bit 4:2:0)"},
    {fourcc("I420"), "I420 (8-bit 4:2:0)"},  {fourcc("P010"), "P010 (10-bit 4:2:0)"},
    {fourcc("P016"), "P016 (16-bit 4:2:0)"}, {fourcc("P210"), "P210 (10-bit 4:2:2)"},
    {fourcc("P216"), "P216 (16-bit 4:2:2)"}, {fourcc("AYUV"), "AYUV (8-bit 4:4:4)"},
};

}  // namespace

std::string output_type_name(const SubtypeGuid& subtype) {
  for (const KnownType& known : kKnown) {
    if (known.code == subtype.data1) return std::string(known.name);
  }
  std::string characters;
  for (int shift = 0; shift < 32; shift += 8) {
    const auto byte = static_cast<char>((subtype.data1 >> shift) & 0xFF);
    characters += byte >= 0x21 && byte <= 0x7E ? byte : '?';
  }
  const auto& d = subtype.data4;
  return std::format("{} (unrecognised, {:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X})",
                     characters, subtype.data1, subtype.data2, subtype.data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6],
                     d[7]);
}

void tidy_listing(OutputTypeListing& listing) {
  std::ranges::sort(listing.names);
  const auto repeats = std::ranges::unique(listing.names);
  listing.names.erase(repeats.begin(), repeats.end());
}

}  // namespace tavrel::video

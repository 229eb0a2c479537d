#include <gtest/gtest.h>

#include "playback/video/mf_output_types.hpp"

namespace tavrel::video {
namespace {

constexpr uint32_t code(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
         uint32_t(uint8_t(text[3])) << 24;
}

// Media Foundation's video subtypes share this tail; only Data1 tells them apart.
constexpr SubtypeGuid video_subtype(uint32_t data1) {
  return {data1, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

TEST(OutputTypes, NamesKnownFourCcsAndSpellsOutTheRest) {
  EXPECT_EQ(output_type_name(video_subtype(code("NV12"))), "NV12 (8-bit 4:2:0)");
  EXPECT_EQ(output_type_name(video_subtype(code("Y410"))), "Y410 (10-bit 4:4:4)");
  // The tail is not looked at for a known FourCC.
  EXPECT_EQ(output_type_name({code("AYUV"), 1, 2, {}}), "AYUV (8-bit 4:4:4)");
  EXPECT_EQ(output_type_name(video_subtype(code("RGB3"))), "RGB3 (unrecognised, 33424752-0000-0010-8000-00AA00389B71)");
  // Bytes outside 0x21..0x7E, the blank and DEL among them, show as "?".
  EXPECT_EQ(output_type_name(video_subtype(0x207F4216)), "?B?? (unrecognised, 207F4216-0000-0010-8000-00AA00389B71)");
}

TEST(OutputTypes, ListingIsSortedWithoutRepeats) {
  OutputTypeListing listing{{"YUY2 (8-bit 4:2:2)", "NV12 (8-bit 4:2:0)", "NV12 (8-bit 4:2:0)"}, true};
  tidy_listing(listing);
  EXPECT_EQ(listing.names, (std::vector<std::string>{"NV12 (8-bit 4:2:0)", "YUY2 (8-bit 4:2:2)"}));
}

}  // namespace
}  // namespace tavrel::video

#include <gtest/gtest.h>

#include "playback/video/hdr10_metadata.hpp"
#include "unit/playback/video/fixture_streams.hpp"

namespace tavrel::video {
namespace {

// What both fixtures were encoded with: BT.2020 primaries, D65, 1000 to 0.005 cd/m², MaxCLL 1000, MaxFALL 400.
const MasteringDisplay kMastering{
    .display_primaries = {{{13250, 34500}, {7500, 3000}, {34000, 16000}}},
    .white_point = {15635, 16450},
    .max_luminance = 10000000,
    .min_luminance = 50,
};
const ContentLightLevel kLight{1000, 400};

Bytes mastering_payload() {
  Bytes out;
  auto u16 = [&](uint16_t v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); };
  auto u32 = [&](uint32_t v) { u16(uint16_t(v >> 16)), u16(uint16_t(v)); };
  for (auto [x, y] : kMastering.display_primaries) u16(x), u16(y);
  u16(kMastering.white_point.x), u16(kMastering.white_point.y);
  u32(kMastering.max_luminance), u32(kMastering.min_luminance);
  return out;
}

// One HEVC NAL unit of `type` behind a start code, holding SEI messages (type, size, payload) and the closing bits.
Bytes sei_unit(uint8_t type, std::initializer_list<std::pair<Bytes, Bytes>> messages) {
  Bytes unit{0, 0, 1, uint8_t(type << 1), 1};
  for (const auto& [header, payload] : messages) append(unit, header), append(unit, payload);
  unit.push_back(0x80);
  return unit;
}
Bytes slice() { return {0, 0, 1, 1 << 1, 1, 0xAF}; }
Bytes with(Bytes a, const Bytes& b) { return append(a, b), a; }

TEST(Hdr10Metadata, ReadsTheSameValuesFromRealHevcAndAv1Streams) {
  const auto hevc = hevc_hdr10_metadata(fixtures::fixture_hdr10_sei_265_bytes());
  ASSERT_TRUE(hevc);
  EXPECT_EQ(hevc->mastering, kMastering);
  EXPECT_EQ(hevc->content_light, kLight);

  const auto frames = fixtures::ivf_frames(fixtures::fixture_hdr10_meta_ivf_bytes());
  ASSERT_FALSE(frames.empty());
  const auto av1 = av1_hdr10_metadata(frames[0]);
  ASSERT_TRUE(av1);
  EXPECT_EQ(*av1, *hevc);

  EXPECT_EQ(hevc_hdr10_metadata(fixtures::fixture_hdr10_265_bytes()), std::nullopt);  // HDR10 colour, no SEI
}

TEST(Hdr10Metadata, HevcTakesOnlyWellFormedPrefixSeiBeforeTheFirstSlice) {
  const Bytes mdcv = mastering_payload();
  const Bytes good = sei_unit(39, {{{137, 24}, mdcv}, {{144, 4}, {0x03, 0xE8, 0x01, 0x90}}});
  EXPECT_EQ(hevc_hdr10_metadata(good), (Hdr10Metadata{kMastering, kLight}));
  EXPECT_EQ(hevc_hdr10_metadata(with(Bytes{0}, good)), (Hdr10Metadata{kMastering, kLight}));  // four-byte code

  Bytes short_mdcv(mdcv.begin(), mdcv.end() - 1);
  Bytes long_mdcv = with(mdcv, {0});
  const std::pair<const char*, Bytes> nothing[] = {
      {"after the slice", with(slice(), good)},
      {"suffix SEI", sei_unit(40, {{{137, 24}, mdcv}})},
      {"23-byte mastering", sei_unit(39, {{{137, 23}, short_mdcv}})},
      {"25-byte mastering", sei_unit(39, {{{137, 25}, long_mdcv}})},
      {"5-byte light level", sei_unit(39, {{{144, 5}, {3, 0xE8, 1, 0x90, 0}}})},
      {"type 648", sei_unit(39, {{{0xFF, 0xFF, 0x8A, 24}, mdcv}})},
      {"payload past the end", Bytes{0, 0, 1, 39 << 1, 1, 144, 9, 3, 0xE8}},
      {"no start code", Bytes(good.begin() + 3, good.end())},
  };
  for (const auto& [name, packet] : nothing) EXPECT_EQ(hevc_hdr10_metadata(packet), std::nullopt) << name;
}

TEST(Hdr10Metadata, HevcUndoesEmulationPreventionAndKeepsTheLaterMessage) {
  // Light level 0 cd/m² twice: 00 00 00 00 is escaped in the unit as 00 00 03 00 00.
  Bytes unit{0, 0, 1, 39 << 1, 1, 144, 4, 0, 0, 3, 0, 0, 0x80};
  EXPECT_EQ(hevc_hdr10_metadata(unit)->content_light, (ContentLightLevel{0, 0}));
  const Bytes twice = with(unit, sei_unit(39, {{{144, 4}, {0x03, 0xE8, 0x01, 0x90}}}));
  EXPECT_EQ(hevc_hdr10_metadata(twice)->content_light, kLight);
}

// An AV1 metadata OBU with a size field: header, LEB128 size, metadata_type, payload, `tail`.
Bytes metadata_obu(uint8_t metadata_type, const Bytes& payload, const Bytes& tail) {
  Bytes body{metadata_type};
  append(body, payload), append(body, tail);
  Bytes obu{5 << 3 | 0x02, uint8_t(body.size())};
  return with(obu, body);
}

TEST(Hdr10Metadata, Av1ConvertsFixedPointAndChecksTrailingBits) {
  Bytes mdcv;
  auto u16 = [&](uint16_t v) { mdcv.insert(mdcv.end(), {uint8_t(v >> 8), uint8_t(v)}); };
  for (uint16_t x : {0xAE14, 0x4CCD, 0x2666, 0}) u16(x), u16(0);  // red, green, blue, white: x = 0.68, 0.30, 0.15
  for (uint32_t luminance : {256000u, 82u}) u16(uint16_t(luminance >> 16)), u16(uint16_t(luminance));  // 1000, 0.005
  const auto read = av1_hdr10_metadata(metadata_obu(2, mdcv, {0x80}));
  ASSERT_TRUE(read && read->mastering);
  EXPECT_EQ(read->mastering->display_primaries[0].x, 15000);  // green
  EXPECT_EQ(read->mastering->display_primaries[1].x, 7500);   // blue
  EXPECT_EQ(read->mastering->display_primaries[2].x, 34000);  // red
  EXPECT_EQ(read->mastering->max_luminance, 10000000u);
  EXPECT_EQ(read->mastering->min_luminance, 50u);

  const Bytes cll{0x03, 0xE8, 0x01, 0x90};
  EXPECT_EQ(av1_hdr10_metadata(metadata_obu(1, cll, {0x80, 0x00}))->content_light, kLight);
  EXPECT_EQ(av1_hdr10_metadata(metadata_obu(1, cll, {0x00, 0x80})), std::nullopt);
  EXPECT_EQ(av1_hdr10_metadata(metadata_obu(1, {0x03, 0xE8, 0x01}, {})), std::nullopt);  // short
  const Bytes frame_obu{6 << 3 | 0x02, 1, 0};
  EXPECT_EQ(av1_hdr10_metadata(with(frame_obu, metadata_obu(1, cll, {}))), std::nullopt);
  EXPECT_EQ(av1_hdr10_metadata(with(metadata_obu(1, cll, {}), frame_obu))->content_light, kLight);
  Bytes overlong = metadata_obu(1, cll, {});
  overlong[1] = 40;  // the size runs past the unit
  EXPECT_EQ(av1_hdr10_metadata(overlong), std::nullopt);
}

}  // namespace
}  // namespace tavrel::video

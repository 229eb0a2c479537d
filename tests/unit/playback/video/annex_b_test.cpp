#include <gtest/gtest.h>

#include "playback/video/annex_b.hpp"
#include "unit/playback/video/fixture_streams.hpp"

namespace tavrel::video::annexb {
namespace {

std::vector<Bytes> units_of(std::vector<uint8_t> stream) {
  std::vector<Bytes> out;
  for (ByteView unit : split_nal_units(stream)) out.push_back(to_bytes(unit));
  return out;
}

TEST(AnnexB, SplitsAtThreeAndFourByteStartCodes) {
  EXPECT_EQ(units_of({0, 0, 1, 0x67}), std::vector<Bytes>{{0x67}});
  EXPECT_EQ(units_of({0, 0, 0, 1, 0x67}), std::vector<Bytes>{{0x67}});
  // A zero before a four-byte start code stays with the unit before it.
  EXPECT_EQ(units_of({0, 0, 1, 0xAA, 0, 0, 0, 0, 1, 0xBB}), (std::vector<Bytes>{{0xAA, 0}, {0xBB}}));
  EXPECT_EQ(units_of({9, 9, 0, 0, 1, 0, 0, 1, 5}), std::vector<Bytes>{{5}});  // leading bytes, empty unit
  EXPECT_TRUE(units_of({0, 0}).empty());
}

TEST(AnnexB, RemovesEmulationPrevention) {
  EXPECT_EQ(unescape_rbsp(Bytes{0, 0, 3, 1}), (Bytes{0, 0, 1}));
  EXPECT_EQ(unescape_rbsp(Bytes{0, 0, 3, 3}), (Bytes{0, 0, 3}));
  EXPECT_EQ(unescape_rbsp(Bytes{0, 3, 0, 0, 3}), (Bytes{0, 3, 0, 0}));
}

TEST(BitReader, ReadsExpGolombCodes) {
  // 1 010 011 00100, then padding: 0 1 2 3 unsigned, 0 1 -1 2 signed.
  const Bytes bits{0b10100110, 0b01000000};
  BitReader unsigned_reader(bits);
  BitReader signed_reader(bits);
  for (uint32_t expected : {0U, 1U, 2U, 3U}) EXPECT_EQ(unsigned_reader.read_ue(), expected);
  for (int32_t expected : {0, 1, -1, 2}) EXPECT_EQ(signed_reader.read_se(), expected);
  EXPECT_EQ(unsigned_reader.read_bits(8), std::nullopt);  // only five bits left
  const Bytes zeros(5, 0);
  EXPECT_EQ(BitReader(zeros).read_ue(), std::nullopt);  // more than 31 leading zeros
}

TEST(ParameterSets, H264WithoutSignalTypeIsUnspecified) {
  const auto packets = fixtures::access_units(fixtures::fixture_h264_264_bytes());
  ASSERT_FALSE(packets.empty());
  // The first packet starts with its delimiter, so it states nothing here; from its SPS on it does.
  EXPECT_EQ(h264_stream_colour(packets[0]), std::nullopt);
  const auto units = split_nal_units(packets[0]);
  const auto sps = std::ranges::find_if(units, [](ByteView unit) { return (unit[0] & 0x1F) == 7; });
  ASSERT_NE(sps, units.end());
  Bytes from_sps{0, 0, 0, 1};
  append(from_sps, *sps);
  EXPECT_EQ(h264_stream_colour(from_sps), StreamColour{});
}

TEST(ParameterSets, HevcHdr10ColourAndChroma) {
  const ByteView hdr10 = fixtures::fixture_hdr10_265_bytes();
  EXPECT_EQ(hevc_stream_colour(hdr10), (StreamColour{9, 16, 9, false}));
  EXPECT_EQ(hevc_chroma_444(hdr10), HevcChroma::Not444);
  const auto units = split_nal_units(hdr10);
  EXPECT_TRUE(hevc_is_main10(units));
  const auto sets = hevc_parameter_sets(units);
  EXPECT_TRUE(sets.vps && sets.sps && sets.pps);

  const ByteView full = fixtures::fixture_yuv444_265_bytes();
  EXPECT_EQ(hevc_chroma_444(full), HevcChroma::Is444);
  EXPECT_FALSE(hevc_is_main10(split_nal_units(full)));
}

TEST(ParameterSets, TruncatedOrForeignInputFindsNothing) {
  const ByteView hdr10 = fixtures::fixture_hdr10_265_bytes();
  const auto sps = *hevc_parameter_sets(split_nal_units(hdr10)).sps;
  for (size_t cut = 0; cut < sps.size(); ++cut) {
    Bytes packet{0, 0, 0, 1};
    append(packet, sps.first(cut));
    const auto colour = hevc_stream_colour(packet);
    // A cut SPS either ends before its colour or, cut inside trailing bits, still says HDR10.
    if (colour) {
      EXPECT_EQ(*colour, (StreamColour{9, 16, 9, false})) << cut;
    }
  }
  EXPECT_EQ(hevc_chroma_444(Bytes{0, 0, 1, 0x26, 1, 0xAF}), HevcChroma::Unknown);  // a slice, no parameter sets
  EXPECT_EQ(h264_stream_colour(Bytes{0, 0, 1, 0x09, 0xF0}), std::nullopt);         // H.264 delimiter first
}

}  // namespace
}  // namespace tavrel::video::annexb

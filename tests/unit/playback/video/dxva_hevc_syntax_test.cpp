#include <gtest/gtest.h>

#include "playback/video/annex_b.hpp"
#include "playback/video/dxva_hevc_syntax.hpp"
#include "playback/video/dxva_picture.hpp"
#include "unit/playback/video/fixture_streams.hpp"

namespace tavrel::video::dxva {
namespace {

hevc::Sps sps_444(uint32_t width = 1920, uint32_t height = 1088) {
  hevc::Sps sps;
  sps.chroma_format_idc = 3;
  sps.pic_width_in_luma_samples = width;
  sps.pic_height_in_luma_samples = height;
  sps.sps_max_dec_pic_buffering_minus1[0] = 4;
  return sps;
}

uint16_t u16_at(const PictureParameters& p, size_t at) { return load_le<uint16_t>(p.data() + at); }
uint32_t u32_at(const PictureParameters& p, size_t at) { return load_le<uint32_t>(p.data() + at); }
int32_t i32_at(const PictureParameters& p, size_t at) { return static_cast<int32_t>(u32_at(p, at)); }

TEST(DxvaStreamFormat, RefusesWhatIsNotEightOrTenBit444) {
  struct Case {
    uint32_t chroma;
    bool separate;
    uint32_t luma, chroma_depth;
    const char* failure;
  };
  for (const Case& c : {
           Case{1, false, 0, 0, "not a 4:4:4 stream (chroma_format_idc 1)"},
           Case{3, true, 0, 0, "not a 4:4:4 stream (chroma_format_idc 3)"},
           Case{3, false, 2, 0, "a 10-bit luma, 8-bit chroma 4:4:4 stream is not decoded here"},
           Case{3, false, 4, 4, "a 12-bit luma, 12-bit chroma 4:4:4 stream is not decoded here"},
       }) {
    hevc::Sps sps = sps_444();
    sps.chroma_format_idc = c.chroma;
    sps.separate_colour_plane_flag = c.separate;
    sps.bit_depth_luma_minus8 = c.luma;
    sps.bit_depth_chroma_minus8 = c.chroma_depth;
    const auto format = stream_format(sps);
    ASSERT_FALSE(format) << c.failure;
    EXPECT_EQ(format.error(), c.failure);
  }
}

TEST(DxvaStreamFormat, TakesTheConformanceWindowAndCountsSurfaces) {
  hevc::Sps sps = sps_444();
  sps.bit_depth_luma_minus8 = sps.bit_depth_chroma_minus8 = 2;
  sps.conformance_window_flag = true;
  sps.conf_win_bottom_offset = 8;
  EXPECT_EQ(stream_format(sps), (StreamFormat{1920, 1088, 0, 0, 1920, 1080, 7, true}));

  sps.conf_win_bottom_offset = 1088;
  EXPECT_EQ(stream_format(sps).error(), "a conformance window (0,0,0,1088) outside the 1920x1088 coded picture");
  sps.conf_win_bottom_offset = 8;
  sps.conf_win_left_offset = sps.conf_win_right_offset = 0x80000000u;  // a sum that wraps
  EXPECT_FALSE(stream_format(sps));

  hevc::Sps many = sps_444();
  many.sps_max_sub_layers_minus1 = 1;
  many.sps_max_dec_pic_buffering_minus1[1] = 15;
  EXPECT_EQ(stream_format(many)->surfaces, 18U);
  EXPECT_EQ(stream_format(sps_444(0, 0)).error(), "an empty coded picture");
  EXPECT_TRUE(stream_format(sps_444(8192, 8192)));
  EXPECT_EQ(stream_format(sps_444(8192, 8200)).error(), "a 8192x8200 coded picture is larger than this client decodes");
}

TEST(DxvaReferences, DerivesThePocListsOfASet) {
  const RpsPocs lists =
      rps_pocs(300, 256, {{-1, true}, {-3, false}}, {{2, true}}, {{10, true, false, 0}, {44, false, true, 1}});
  EXPECT_EQ(lists.st_curr_before, std::vector<int32_t>{299});
  EXPECT_EQ(lists.st_foll, std::vector<int32_t>{297});
  EXPECT_EQ(lists.st_curr_after, std::vector<int32_t>{302});
  EXPECT_EQ(lists.lt_curr, (std::vector<LongTermPoc>{{10, false}}));
  // 44 + 300 - (300 mod 256) - 1 * 256
  EXPECT_EQ(lists.lt_foll, (std::vector<LongTermPoc>{{44, true}}));
}

TEST(DxvaReferences, KeepsOnlyWhatTheSetNames) {
  std::vector<ReferenceEntry> kept{{0, 0, false}, {4, 1, false}, {8, 2, false}, {266, 3, false}};
  RpsPocs lists;
  lists.st_curr_before = {8, 7};  // 7 was never decoded
  lists.lt_curr = {{10, false}};  // low bits of 266
  const ReferenceSet set = update_references(kept, lists, 256, false);
  EXPECT_EQ(set.entries, (std::vector<ReferenceEntry>{{266, 3, true}, {8, 2, false}}));
  EXPECT_EQ(set.lt_curr, std::vector<uint8_t>{0});
  EXPECT_EQ(set.st_curr_before, std::vector<uint8_t>{1});
  EXPECT_EQ(set.missing, 1U);
  EXPECT_EQ(kept, set.entries);  // 0 and 4 are gone, their surfaces free

  // Once long-term, a picture no longer answers a short-term name.
  RpsPocs short_only;
  short_only.st_curr_before = {266};
  EXPECT_EQ(update_references(kept, short_only, 256, false).missing, 1U);

  kept = {{1, 0, false}};
  const ReferenceSet reset = update_references(kept, RpsPocs{}, 256, true);
  EXPECT_TRUE(kept.empty());
  EXPECT_EQ(reset.missing, 0U);

  kept = {{1, 0, false}, {2, 1, false}};
  insert_reference(kept, 9, 0);
  EXPECT_EQ(kept, (std::vector<ReferenceEntry>{{2, 1, false}, {9, 0, false}}));
}

TEST(DxvaReferences, CutsTheListAtFifteen) {
  std::vector<ReferenceEntry> kept;
  RpsPocs lists;
  for (int32_t poc = 0; poc < 17; ++poc) {
    kept.push_back({poc, static_cast<uint8_t>(poc), false});
    lists.st_curr_before.push_back(poc);
  }
  const ReferenceSet set = update_references(kept, lists, 256, false);
  EXPECT_EQ(set.entries.size(), 15U);
  EXPECT_EQ(set.st_curr_before.size(), 15U);
  EXPECT_EQ(kept.size(), 15U);
}

TEST(DxvaPictureParameters, LaysOutTheFieldsWhereTheAcceleratorReadsThem) {
  hevc::Sps sps = sps_444(1920, 1080);
  sps.log2_min_luma_coding_block_size_minus3 = 0;  // 8: 1080 rounds up to 135
  sps.log2_max_pic_order_cnt_lsb_minus4 = 4;
  sps.bit_depth_luma_minus8 = sps.bit_depth_chroma_minus8 = 2;
  sps.persistent_rice_adaptation_enabled_flag = true;
  sps.cabac_bypass_alignment_enabled_flag = true;
  hevc::Pps pps;
  pps.init_qp_minus26 = -3;
  pps.uniform_spacing_flag = true;
  pps.column_width_minus1[0] = 7;
  pps.cb_qp_offset_list[0] = -2;
  hevc::SliceHeader slice;
  slice.short_term_set_bits = 9;
  const CurrentPicture current{.poc = 260, .status_report = 5, .surface = 2, .irap = true, .idr = false};
  const ReferenceSet refs{.entries = {{256, 1, true}, {258, 0, false}}, .st_curr_before = {1}, .lt_curr = {0}};

  const PictureParameters p = picture_parameters(sps, pps, slice, current, refs);
  EXPECT_EQ(u16_at(p, 0), 240);
  EXPECT_EQ(u16_at(p, 2), 135);
  EXPECT_EQ(u16_at(p, 4), 3 | 2 << 3 | 2 << 6 | 4 << 9);
  EXPECT_EQ(p[6], 2);
  EXPECT_EQ(p[7], 4);
  EXPECT_EQ(static_cast<int8_t>(p[18]), -3);
  EXPECT_EQ(u16_at(p, 20), 9);
  // No tiles: zeros at 34 to 115 whatever uniform spacing says, which bit 9 still carries.
  for (size_t at = 34; at < 116; ++at) EXPECT_EQ(p[at], 0) << at;
  EXPECT_EQ(u32_at(p, 28), 1u << 9 | 1u << 16 | 1u << 18);
  EXPECT_EQ(i32_at(p, 120), 260);
  EXPECT_EQ(p[124], 0x81);
  EXPECT_EQ(p[125], 0x00);
  EXPECT_EQ(p[126], 0xFF);
  EXPECT_EQ(i32_at(p, 140), 256);
  EXPECT_EQ(i32_at(p, 144), 258);
  EXPECT_EQ(p[200], 1);
  EXPECT_EQ(p[201], 0xFF);
  EXPECT_EQ(p[208], 0xFF);
  EXPECT_EQ(p[216], 0);
  EXPECT_EQ(u32_at(p, 228), 5U);
  // Rice adaptation is bit 6, ahead of high precision offsets.
  EXPECT_EQ(u16_at(p, 232), 1 << 6 | 1 << 8);
  EXPECT_EQ(static_cast<int8_t>(p[238]), -2);
}

TEST(DxvaPictureParameters, CountsThePredictedSetOfASlicesOwnSet) {
  hevc::Sps sps = sps_444();
  sps.short_term_sets.resize(3);
  sps.short_term_sets[1].num_negative_pics = 2;
  sps.short_term_sets[1].num_positive_pics = 1;
  hevc::SliceHeader slice;
  slice.short_term_set.inter_ref_pic_set_prediction_flag = true;
  slice.short_term_set.delta_idx_minus1 = 1;  // RefRpsIdx 3 - 2 = 1
  slice.short_term_set_bits = 12;
  const auto params = [&] { return picture_parameters(sps, hevc::Pps{}, slice, {}, {}); };
  EXPECT_EQ(params()[19], 3);
  slice.short_term_set.delta_idx_minus1 = 5;  // names no set
  EXPECT_EQ(params()[19], 0);
  slice.short_term_ref_pic_set_sps_flag = true;
  EXPECT_EQ(params()[19], 0);
  EXPECT_EQ(u16_at(params(), 20), 0);
}

TEST(DxvaQuantMatrix, PassesTheLumaListsOfTheLargestSize) {
  hevc::Sps sps = sps_444();
  EXPECT_FALSE(quant_matrix(sps, hevc::Pps{}));
  sps.scaling_list_enabled_flag = true;
  const auto defaults = quant_matrix(sps, hevc::Pps{});
  ASSERT_TRUE(defaults);
  EXPECT_EQ((*defaults)[0], 16);
  EXPECT_EQ((*defaults)[96 + 63], 115);          // intra 8x8, last coefficient
  EXPECT_EQ((*defaults)[96 + 3 * 64 + 63], 91);  // inter

  hevc::Pps pps;
  pps.scaling = hevc::default_scaling_lists();
  pps.scaling->lists[3][3][0] = 77;
  pps.scaling->lists[3][1][0] = 99;  // a 32x32 chroma list, not passed
  pps.scaling->dc[1][3] = 33;
  const auto own = quant_matrix(sps, pps);
  EXPECT_EQ((*own)[864 + 64], 77);
  EXPECT_EQ((*own)[999], 33);
  EXPECT_EQ(std::ranges::count(*own, 99), 0);
}

TEST(DxvaBitstream, PadsTheLastSliceToAMultipleOf128) {
  const Bytes a(1000, 1), b(2000, 2), c(501, 3);
  const Bitstream built = build_bitstream({a, b, c});
  EXPECT_EQ(built.bytes.size(), 3584U);
  EXPECT_EQ(built.slices, 3U);
  ASSERT_EQ(built.slice_control.size(), 30U);
  const auto entry = [&](size_t i) {
    return std::pair{load_le<uint32_t>(built.slice_control.data() + 10 * i),
                     load_le<uint32_t>(built.slice_control.data() + 10 * i + 4)};
  };
  EXPECT_EQ(entry(0), std::pair(0u, 1003u));
  EXPECT_EQ(entry(1), std::pair(1003u, 2003u));
  EXPECT_EQ(entry(2), std::pair(3006u, 578u));
  EXPECT_EQ((Bytes{built.bytes.begin() + 1003, built.bytes.begin() + 1007}), (Bytes{0, 0, 1, 2}));
}

// The stream a host sends: every picture's structures build from what the parser reads, and the reference sets
// of its later pictures all name pictures decoded before them.
TEST(DxvaReferences, FollowARealStreamWithoutMissingAPicture) {
  for (ByteView stream : {fixtures::fixture_hevc444_8_265_bytes(), fixtures::fixture_hevc444_10_265_bytes()}) {
    hevc::Parser parser;
    std::vector<ReferenceEntry> kept;
    int pictures = 0;
    for (ByteView unit : annexb::split_nal_units(stream)) {
      const uint8_t type = unit[0] >> 1 & 0x3F;
      if (type >= 32) {
        const auto parsed = type == 32   ? parser.parse_vps(unit)
                            : type == 33 ? parser.parse_sps(unit)
                            : type == 34 ? parser.parse_pps(unit)
                                         : std::expected<void, std::string>{};
        ASSERT_TRUE(parsed) << parsed.error();
        continue;
      }
      const auto slice = parser.parse_slice_header(unit);
      ASSERT_TRUE(slice) << slice.error();
      if (!slice->first_slice_segment_in_pic_flag) continue;
      const hevc::Sps& sps = *parser.sps_of(*parser.pps(slice->slice_pic_parameter_set_id));
      ASSERT_TRUE(stream_format(sps));
      // These streams stay inside one lsb cycle, so the lsb is the count.
      const auto poc = static_cast<int32_t>(slice->slice_pic_order_cnt_lsb);
      const auto lists = slice_rps_pocs(sps, *slice, poc);
      ASSERT_TRUE(lists);
      const ReferenceSet set = update_references(kept, *lists, sps.max_pic_order_cnt_lsb(), slice->idr());
      EXPECT_EQ(set.missing, 0U) << "picture " << pictures;
      const auto surface = free_surface(kept, stream_format(sps)->surfaces);
      ASSERT_TRUE(surface);
      insert_reference(kept, poc, *surface);
      ++pictures;
    }
    EXPECT_GT(pictures, 3);
  }
}

}  // namespace
}  // namespace tavrel::video::dxva

#include "playback/video/dxva_hevc_syntax.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <format>

#include "playback/video/decoded_frame.hpp"

namespace tavrel::video::dxva {
namespace {

// The accelerator's own layouts, packed as its headers declare them.
#pragma pack(push, 1)
struct PicParamsHevc {
  uint16_t PicWidthInMinCbsY, PicHeightInMinCbsY;
  uint16_t wFormatAndSequenceInfoFlags;
  uint8_t CurrPic;
  uint8_t sps_max_dec_pic_buffering_minus1;
  uint8_t log2_min_luma_coding_block_size_minus3, log2_diff_max_min_luma_coding_block_size;
  uint8_t log2_min_transform_block_size_minus2, log2_diff_max_min_transform_block_size;
  uint8_t max_transform_hierarchy_depth_inter, max_transform_hierarchy_depth_intra;
  uint8_t num_short_term_ref_pic_sets, num_long_term_ref_pics_sps;
  uint8_t num_ref_idx_l0_default_active_minus1, num_ref_idx_l1_default_active_minus1;
  int8_t init_qp_minus26;
  uint8_t ucNumDeltaPocsOfRefRpsIdx;
  uint16_t wNumBitsForShortTermRPSInSlice;
  uint16_t ReservedBits2;
  uint32_t dwCodingParamToolFlags;
  uint32_t dwCodingSettingPicturePropertyFlags;
  int8_t pps_cb_qp_offset, pps_cr_qp_offset;
  uint8_t num_tile_columns_minus1, num_tile_rows_minus1;
  uint16_t column_width_minus1[19];
  uint16_t row_height_minus1[21];
  uint8_t diff_cu_qp_delta_depth;
  int8_t pps_beta_offset_div2, pps_tc_offset_div2;
  uint8_t log2_parallel_merge_level_minus2;
  int32_t CurrPicOrderCntVal;
  uint8_t RefPicList[15];
  uint8_t ReservedBits5;
  int32_t PicOrderCntValList[15];
  uint8_t RefPicSetStCurrBefore[8], RefPicSetStCurrAfter[8], RefPicSetLtCurr[8];
  uint16_t ReservedBits6, ReservedBits7;
  uint32_t StatusReportFeedbackNumber;
};

struct RangeExtensionHevc {
  uint16_t flags;
  uint8_t diff_cu_chroma_qp_offset_depth;
  uint8_t log2_sao_offset_scale_luma, log2_sao_offset_scale_chroma;
  uint8_t log2_max_transform_skip_block_size_minus2;
  int8_t cb_qp_offset_list[6], cr_qp_offset_list[6];
  uint8_t chroma_qp_offset_list_len_minus1;
  uint8_t reserved[2];
};

struct QmatrixHevc {
  uint8_t ucScalingLists0[6][16];
  uint8_t ucScalingLists1[6][64];
  uint8_t ucScalingLists2[6][64];
  uint8_t ucScalingLists3[2][64];
  uint8_t ucScalingListDCCoefSizeID2[6];
  uint8_t ucScalingListDCCoefSizeID3[2];
};

struct SliceHevcShort {
  uint32_t BSNALunitDataLocation;
  uint32_t SliceBytesInBuffer;
  uint16_t wBadSliceChopping;
};
#pragma pack(pop)

static_assert(sizeof(PicParamsHevc) == 232);
static_assert(offsetof(PicParamsHevc, dwCodingParamToolFlags) == 24);
static_assert(offsetof(PicParamsHevc, column_width_minus1) == 36);
static_assert(offsetof(PicParamsHevc, CurrPicOrderCntVal) == 120);
static_assert(offsetof(PicParamsHevc, PicOrderCntValList) == 140);
static_assert(offsetof(PicParamsHevc, StatusReportFeedbackNumber) == 228);
static_assert(sizeof(PicParamsHevc) + sizeof(RangeExtensionHevc) == kPictureParametersBytes);
static_assert(sizeof(QmatrixHevc) == kQuantMatrixBytes);
static_assert(sizeof(SliceHevcShort) == kSliceControlBytes);

constexpr uint32_t bit(bool flag, unsigned at) { return uint32_t{flag} << at; }

uint16_t ceil_div(uint32_t value, uint32_t by) { return static_cast<uint16_t>((value + by - 1) / by); }

// A reference index list of 8 places, 0xFF where nothing is.
void fill_indices(uint8_t (&places)[8], const std::vector<uint8_t>& indices) {
  std::memset(places, 0xFF, sizeof places);
  std::copy_n(indices.begin(), std::min(indices.size(), sizeof places), places);
}

uint32_t coding_tool_flags(const hevc::Sps& sps, const hevc::Pps& pps) {
  uint32_t flags = bit(sps.scaling_list_enabled_flag, 0) | bit(sps.amp_enabled_flag, 1) |
                   bit(sps.sample_adaptive_offset_enabled_flag, 2) | bit(sps.pcm_enabled_flag, 3);
  if (sps.pcm_enabled_flag) {
    flags |= (sps.pcm_sample_bit_depth_luma_minus1 & 0xF) << 4 | (sps.pcm_sample_bit_depth_chroma_minus1 & 0xF) << 8 |
             (sps.log2_min_pcm_luma_coding_block_size_minus3 & 3) << 12 |
             (sps.log2_diff_max_min_pcm_luma_coding_block_size & 3) << 14;
  }
  return flags | bit(sps.pcm_loop_filter_disabled_flag, 16) | bit(sps.long_term_ref_pics_present_flag, 17) |
         bit(sps.sps_temporal_mvp_enabled_flag, 18) | bit(sps.strong_intra_smoothing_enabled_flag, 19) |
         bit(pps.dependent_slice_segments_enabled_flag, 20) | bit(pps.output_flag_present_flag, 21) |
         (pps.num_extra_slice_header_bits & 7) << 22 | bit(pps.sign_data_hiding_enabled_flag, 25) |
         bit(pps.cabac_init_present_flag, 26);
}

uint32_t picture_property_flags(const hevc::Pps& pps, const CurrentPicture& current) {
  return bit(pps.constrained_intra_pred_flag, 0) | bit(pps.transform_skip_enabled_flag, 1) |
         bit(pps.cu_qp_delta_enabled_flag, 2) | bit(pps.pps_slice_chroma_qp_offsets_present_flag, 3) |
         bit(pps.weighted_pred_flag, 4) | bit(pps.weighted_bipred_flag, 5) |
         bit(pps.transquant_bypass_enabled_flag, 6) | bit(pps.tiles_enabled_flag, 7) |
         bit(pps.entropy_coding_sync_enabled_flag, 8) | bit(pps.uniform_spacing_flag, 9) |
         bit(pps.tiles_enabled_flag && pps.loop_filter_across_tiles_enabled_flag, 10) |
         bit(pps.pps_loop_filter_across_slices_enabled_flag, 11) |
         bit(pps.deblocking_filter_override_enabled_flag, 12) | bit(pps.pps_deblocking_filter_disabled_flag, 13) |
         bit(pps.lists_modification_present_flag, 14) | bit(pps.slice_segment_header_extension_present_flag, 15) |
         bit(current.irap, 16) | bit(current.idr, 17) | bit(current.irap, 18);
}

// Bits 6 and 7 are persistent rice adaptation, then high precision offsets: the reverse of the SPS's order.
uint16_t range_extension_flags(const hevc::Sps& sps, const hevc::Pps& pps) {
  return static_cast<uint16_t>(
      bit(sps.transform_skip_rotation_enabled_flag, 0) | bit(sps.transform_skip_context_enabled_flag, 1) |
      bit(sps.implicit_rdpcm_enabled_flag, 2) | bit(sps.explicit_rdpcm_enabled_flag, 3) |
      bit(sps.extended_precision_processing_flag, 4) | bit(sps.intra_smoothing_disabled_flag, 5) |
      bit(sps.persistent_rice_adaptation_enabled_flag, 6) | bit(sps.high_precision_offsets_enabled_flag, 7) |
      bit(sps.cabac_bypass_alignment_enabled_flag, 8) | bit(pps.cross_component_prediction_enabled_flag, 9) |
      bit(pps.chroma_qp_offset_list_enabled_flag, 10));
}

// The slice's own short-term set: how many bits it took, and the size of the SPS set it predicts from.
void slice_short_term_set(PicParamsHevc& p, const hevc::Sps& sps, const hevc::SliceHeader& slice) {
  if (slice.short_term_ref_pic_set_sps_flag) return;
  p.wNumBitsForShortTermRPSInSlice = static_cast<uint16_t>(slice.short_term_set_bits);
  if (!slice.short_term_set.inter_ref_pic_set_prediction_flag) return;
  const int64_t ref_rps_idx =
      int64_t(sps.short_term_sets.size()) - (int64_t(slice.short_term_set.delta_idx_minus1) + 1);
  if (ref_rps_idx >= 0 && ref_rps_idx < int64_t(sps.short_term_sets.size())) {
    p.ucNumDeltaPocsOfRefRpsIdx = static_cast<uint8_t>(sps.short_term_sets[size_t(ref_rps_idx)].num_delta_pocs());
  }
}

void fill_sequence(PicParamsHevc& p, const hevc::Sps& sps) {
  const uint32_t min_cb = 1u << (sps.log2_min_luma_coding_block_size_minus3 + 3);
  p.PicWidthInMinCbsY = ceil_div(sps.pic_width_in_luma_samples, min_cb);
  p.PicHeightInMinCbsY = ceil_div(sps.pic_height_in_luma_samples, min_cb);
  p.wFormatAndSequenceInfoFlags = static_cast<uint16_t>(
      (sps.chroma_format_idc & 3) | bit(sps.separate_colour_plane_flag, 2) | (sps.bit_depth_luma_minus8 & 7) << 3 |
      (sps.bit_depth_chroma_minus8 & 7) << 6 | (sps.log2_max_pic_order_cnt_lsb_minus4 & 0xF) << 9);
  p.sps_max_dec_pic_buffering_minus1 = static_cast<uint8_t>(sps.sps_max_dec_pic_buffering_minus1[sps.highest_tid()]);
  p.log2_min_luma_coding_block_size_minus3 = static_cast<uint8_t>(sps.log2_min_luma_coding_block_size_minus3);
  p.log2_diff_max_min_luma_coding_block_size = static_cast<uint8_t>(sps.log2_diff_max_min_luma_coding_block_size);
  p.log2_min_transform_block_size_minus2 = static_cast<uint8_t>(sps.log2_min_luma_transform_block_size_minus2);
  p.log2_diff_max_min_transform_block_size = static_cast<uint8_t>(sps.log2_diff_max_min_luma_transform_block_size);
  p.max_transform_hierarchy_depth_inter = static_cast<uint8_t>(sps.max_transform_hierarchy_depth_inter);
  p.max_transform_hierarchy_depth_intra = static_cast<uint8_t>(sps.max_transform_hierarchy_depth_intra);
  p.num_short_term_ref_pic_sets = static_cast<uint8_t>(sps.short_term_sets.size());
  p.num_long_term_ref_pics_sps = static_cast<uint8_t>(sps.lt_ref_pic_poc_lsb_sps.size());
}

void fill_picture_set(PicParamsHevc& p, const hevc::Pps& pps) {
  p.num_ref_idx_l0_default_active_minus1 = static_cast<uint8_t>(pps.num_ref_idx_l0_default_active_minus1);
  p.num_ref_idx_l1_default_active_minus1 = static_cast<uint8_t>(pps.num_ref_idx_l1_default_active_minus1);
  p.init_qp_minus26 = static_cast<int8_t>(pps.init_qp_minus26);
  p.pps_cb_qp_offset = static_cast<int8_t>(pps.pps_cb_qp_offset);
  p.pps_cr_qp_offset = static_cast<int8_t>(pps.pps_cr_qp_offset);
  if (pps.tiles_enabled_flag) {
    p.num_tile_columns_minus1 = static_cast<uint8_t>(pps.num_tile_columns_minus1);
    p.num_tile_rows_minus1 = static_cast<uint8_t>(pps.num_tile_rows_minus1);
    if (!pps.uniform_spacing_flag) {
      for (size_t i = 0; i < 19; ++i) p.column_width_minus1[i] = static_cast<uint16_t>(pps.column_width_minus1[i]);
      for (size_t i = 0; i < 21; ++i) p.row_height_minus1[i] = static_cast<uint16_t>(pps.row_height_minus1[i]);
    }
  }
  p.diff_cu_qp_delta_depth = static_cast<uint8_t>(pps.diff_cu_qp_delta_depth);
  p.pps_beta_offset_div2 = static_cast<int8_t>(pps.pps_beta_offset_div2);
  p.pps_tc_offset_div2 = static_cast<int8_t>(pps.pps_tc_offset_div2);
  p.log2_parallel_merge_level_minus2 = static_cast<uint8_t>(pps.log2_parallel_merge_level_minus2);
}

void fill_references(PicParamsHevc& p, const ReferenceSet& references) {
  std::memset(p.RefPicList, 0xFF, sizeof p.RefPicList);
  for (size_t i = 0; i < references.entries.size() && i < kMaxReferences; ++i) {
    const ReferenceEntry& entry = references.entries[i];
    p.RefPicList[i] = static_cast<uint8_t>((entry.surface & 0x7F) | (entry.long_term ? 0x80 : 0));
    p.PicOrderCntValList[i] = entry.poc;
  }
  fill_indices(p.RefPicSetStCurrBefore, references.st_curr_before);
  fill_indices(p.RefPicSetStCurrAfter, references.st_curr_after);
  fill_indices(p.RefPicSetLtCurr, references.lt_curr);
}

RangeExtensionHevc range_extension(const hevc::Sps& sps, const hevc::Pps& pps) {
  RangeExtensionHevc r{};
  r.flags = range_extension_flags(sps, pps);
  r.diff_cu_chroma_qp_offset_depth = static_cast<uint8_t>(pps.diff_cu_chroma_qp_offset_depth);
  r.log2_sao_offset_scale_luma = static_cast<uint8_t>(pps.log2_sao_offset_scale_luma);
  r.log2_sao_offset_scale_chroma = static_cast<uint8_t>(pps.log2_sao_offset_scale_chroma);
  r.log2_max_transform_skip_block_size_minus2 = static_cast<uint8_t>(pps.log2_max_transform_skip_block_size_minus2);
  for (size_t i = 0; i < 6; ++i) {
    r.cb_qp_offset_list[i] = static_cast<int8_t>(pps.cb_qp_offset_list[i]);
    r.cr_qp_offset_list[i] = static_cast<int8_t>(pps.cr_qp_offset_list[i]);
  }
  r.chroma_qp_offset_list_len_minus1 = static_cast<uint8_t>(pps.chroma_qp_offset_list_len_minus1);
  return r;
}

bool same_low_bits(int32_t a, int32_t b, uint32_t max_poc_lsb) {
  const uint32_t mask = max_poc_lsb - 1;
  return (static_cast<uint32_t>(a) & mask) == (static_cast<uint32_t>(b) & mask);
}

}  // namespace

std::expected<StreamFormat, std::string> stream_format(const hevc::Sps& sps) {
  if (sps.chroma_format_idc != 3 || sps.separate_colour_plane_flag) {
    return std::unexpected(std::format("not a 4:4:4 stream (chroma_format_idc {})", sps.chroma_format_idc));
  }
  if (sps.bit_depth_luma_minus8 != sps.bit_depth_chroma_minus8 ||
      (sps.bit_depth_luma_minus8 != 0 && sps.bit_depth_luma_minus8 != 2)) {
    return std::unexpected(std::format("a {}-bit luma, {}-bit chroma 4:4:4 stream is not decoded here",
                                       8 + sps.bit_depth_luma_minus8, 8 + sps.bit_depth_chroma_minus8));
  }
  StreamFormat format{.coded_width = sps.pic_width_in_luma_samples,
                      .coded_height = sps.pic_height_in_luma_samples,
                      .ten_bit = sps.bit_depth_luma_minus8 == 2};
  const uint32_t width = format.coded_width, height = format.coded_height;
  // The decoder's surfaces and the picture read back into memory are sized by the stream's own parameter set.
  if (!within_largest_picture(width, height)) {
    return std::unexpected(std::format("a {}x{} coded picture is larger than this client decodes", width, height));
  }
  if (sps.conformance_window_flag) {
    const uint64_t left = sps.conf_win_left_offset, right = sps.conf_win_right_offset;
    const uint64_t top = sps.conf_win_top_offset, bottom = sps.conf_win_bottom_offset;
    if (left + right > UINT32_MAX || top + bottom > UINT32_MAX || left + right >= width || top + bottom >= height) {
      return std::unexpected(std::format("a conformance window ({},{},{},{}) outside the {}x{} coded picture", left,
                                         right, top, bottom, width, height));
    }
    format.visible_x = static_cast<uint32_t>(left);
    format.visible_y = static_cast<uint32_t>(top);
    format.visible_width = static_cast<uint32_t>(width - left - right);
    format.visible_height = static_cast<uint32_t>(height - top - bottom);
  } else {
    if (width == 0 || height == 0) return std::unexpected("an empty coded picture");
    format.visible_width = width;
    format.visible_height = height;
  }
  format.surfaces = std::min<uint32_t>(sps.sps_max_dec_pic_buffering_minus1[sps.highest_tid()], 15) + 3;
  return format;
}

std::vector<ShortTermEntry> negative_entries(const hevc::ShortTermRps& set) {
  std::vector<ShortTermEntry> entries;
  for (size_t i = 0; i < set.num_negative_pics && i < hevc::kMaxDpbSize; ++i) {
    entries.emplace_back(set.delta_poc_s0[i], set.used_by_curr_pic_s0[i]);
  }
  return entries;
}

std::vector<ShortTermEntry> positive_entries(const hevc::ShortTermRps& set) {
  std::vector<ShortTermEntry> entries;
  for (size_t i = 0; i < set.num_positive_pics && i < hevc::kMaxDpbSize; ++i) {
    entries.emplace_back(set.delta_poc_s1[i], set.used_by_curr_pic_s1[i]);
  }
  return entries;
}

std::vector<LongTermRef> long_term_entries(const hevc::SliceHeader& slice) {
  std::vector<LongTermRef> entries;
  entries.reserve(slice.long_term.size());
  for (const hevc::LongTermEntry& entry : slice.long_term) {
    entries.push_back({static_cast<int32_t>(entry.poc_lsb_lt), entry.used_by_curr_pic_lt,
                       entry.delta_poc_msb_present_flag, static_cast<int32_t>(entry.delta_poc_msb_cycle_lt)});
  }
  return entries;
}

RpsPocs rps_pocs(int32_t poc, uint32_t max_poc_lsb, const std::vector<ShortTermEntry>& negative,
                 const std::vector<ShortTermEntry>& positive, const std::vector<LongTermRef>& long_term) {
  RpsPocs lists;
  for (const auto& [delta, used] : negative) (used ? lists.st_curr_before : lists.st_foll).push_back(poc + delta);
  for (const auto& [delta, used] : positive) (used ? lists.st_curr_after : lists.st_foll).push_back(poc + delta);
  const int32_t poc_msb = poc - static_cast<int32_t>(static_cast<uint32_t>(poc) & (max_poc_lsb - 1));
  for (const LongTermRef& entry : long_term) {
    int32_t value = entry.poc_lsb_lt;
    if (entry.msb_present) value += poc_msb - entry.delta_poc_msb_cycle_lt * static_cast<int32_t>(max_poc_lsb);
    (entry.used ? lists.lt_curr : lists.lt_foll).push_back({value, entry.msb_present});
  }
  return lists;
}

std::expected<RpsPocs, std::string> slice_rps_pocs(const hevc::Sps& sps, const hevc::SliceHeader& slice, int32_t poc) {
  if (slice.idr()) return RpsPocs{};
  const hevc::ShortTermRps* set = &slice.short_term_set;
  if (slice.short_term_ref_pic_set_sps_flag) {
    if (slice.short_term_ref_pic_set_idx >= sps.short_term_sets.size()) {
      return std::unexpected("a slice names a short-term set the SPS lacks");
    }
    set = &sps.short_term_sets[slice.short_term_ref_pic_set_idx];
  }
  return rps_pocs(poc, sps.max_pic_order_cnt_lsb(), negative_entries(*set), positive_entries(*set),
                  long_term_entries(slice));
}

ReferenceSet update_references(std::vector<ReferenceEntry>& kept, const RpsPocs& lists, uint32_t max_poc_lsb,
                               bool reset) {
  if (reset) kept.clear();
  ReferenceSet set;
  auto& entries = set.entries;
  const auto index_of = [&](auto&& matches) -> std::optional<uint8_t> {
    const auto found = std::ranges::find_if(entries, matches);
    if (found == entries.end()) return std::nullopt;
    return static_cast<uint8_t>(found - entries.begin());
  };
  const auto long_term = [&](const LongTermPoc& wanted) -> std::optional<uint8_t> {
    const auto matches = [&](const ReferenceEntry& e) {
      return wanted.msb_present ? e.poc == wanted.value : same_low_bits(e.poc, wanted.value, max_poc_lsb);
    };
    if (auto index = index_of(matches)) return index;
    const auto found = std::ranges::find_if(kept, matches);
    if (found == kept.end()) return std::nullopt;
    entries.push_back({found->poc, found->surface, true});
    return static_cast<uint8_t>(entries.size() - 1);
  };
  const auto short_term = [&](int32_t poc) -> std::optional<uint8_t> {
    if (auto index = index_of([&](const ReferenceEntry& e) { return e.poc == poc; })) return index;
    const auto found =
        std::ranges::find_if(kept, [&](const ReferenceEntry& e) { return e.poc == poc && !e.long_term; });
    if (found == kept.end()) return std::nullopt;
    entries.push_back({poc, found->surface, false});
    return static_cast<uint8_t>(entries.size() - 1);
  };
  const auto current = [&](std::optional<uint8_t> index, std::vector<uint8_t>& into) {
    if (index) {
      into.push_back(*index);
    } else {
      ++set.missing;
    }
  };
  for (const LongTermPoc& wanted : lists.lt_curr) current(long_term(wanted), set.lt_curr);
  for (const LongTermPoc& wanted : lists.lt_foll) (void)long_term(wanted);
  for (int32_t poc : lists.st_curr_before) current(short_term(poc), set.st_curr_before);
  for (int32_t poc : lists.st_curr_after) current(short_term(poc), set.st_curr_after);
  for (int32_t poc : lists.st_foll) (void)short_term(poc);
  if (entries.size() > kMaxReferences) entries.resize(kMaxReferences);
  kept = entries;
  for (auto* list : {&set.st_curr_before, &set.st_curr_after, &set.lt_curr}) {
    std::erase_if(*list, [](uint8_t index) { return index >= kMaxReferences; });
  }
  return set;
}

void insert_reference(std::vector<ReferenceEntry>& kept, int32_t poc, uint8_t surface) {
  std::erase_if(kept, [&](const ReferenceEntry& e) { return e.surface == surface; });
  kept.push_back({poc, surface, false});
}

PictureParameters picture_parameters(const hevc::Sps& sps, const hevc::Pps& pps, const hevc::SliceHeader& slice,
                                     const CurrentPicture& current, const ReferenceSet& references) {
  PicParamsHevc p{};
  fill_sequence(p, sps);
  fill_picture_set(p, pps);
  p.CurrPic = static_cast<uint8_t>(current.surface & 0x7F);
  slice_short_term_set(p, sps, slice);
  p.dwCodingParamToolFlags = coding_tool_flags(sps, pps);
  p.dwCodingSettingPicturePropertyFlags = picture_property_flags(pps, current);
  p.CurrPicOrderCntVal = current.poc;
  fill_references(p, references);
  p.StatusReportFeedbackNumber = current.status_report;
  const RangeExtensionHevc extension = range_extension(sps, pps);
  PictureParameters bytes{};
  std::memcpy(bytes.data(), &p, sizeof p);
  std::memcpy(bytes.data() + sizeof p, &extension, sizeof extension);
  return bytes;
}

std::optional<QuantMatrix> quant_matrix(const hevc::Sps& sps, const hevc::Pps& pps) {
  if (!sps.scaling_list_enabled_flag) return std::nullopt;
  const hevc::ScalingLists lists = pps.scaling ? *pps.scaling : sps.scaling.value_or(hevc::default_scaling_lists());
  QmatrixHevc q{};
  for (size_t m = 0; m < 6; ++m) {
    std::copy_n(lists.lists[0][m].begin(), 16, q.ucScalingLists0[m]);
    std::copy_n(lists.lists[1][m].begin(), 64, q.ucScalingLists1[m]);
    std::copy_n(lists.lists[2][m].begin(), 64, q.ucScalingLists2[m]);
    q.ucScalingListDCCoefSizeID2[m] = lists.dc[0][m];
  }
  // Only the two luma lists of the 32x32 size: the accelerator takes no 32x32 chroma lists.
  std::copy_n(lists.lists[3][0].begin(), 64, q.ucScalingLists3[0]);
  std::copy_n(lists.lists[3][3].begin(), 64, q.ucScalingLists3[1]);
  q.ucScalingListDCCoefSizeID3[0] = lists.dc[1][0];
  q.ucScalingListDCCoefSizeID3[1] = lists.dc[1][3];
  QuantMatrix bytes{};
  std::memcpy(bytes.data(), &q, sizeof q);
  return bytes;
}

Bitstream build_bitstream(const std::vector<ByteView>& slice_units) {
  constexpr uint8_t kStartCode[] = {0, 0, 1};
  size_t total = 0;
  for (ByteView unit : slice_units) total += unit.size() + sizeof kStartCode;
  Bitstream out;
  out.bytes.reserve((total + 127) / 128 * 128);
  std::vector<SliceHevcShort> entries;
  for (ByteView unit : slice_units) {
    entries.push_back({static_cast<uint32_t>(out.bytes.size()), static_cast<uint32_t>(unit.size() + 3), 0});
    append(out.bytes, kStartCode);
    append(out.bytes, unit);
  }
  const size_t padding = (128 - out.bytes.size() % 128) % 128;
  out.bytes.resize(out.bytes.size() + padding, 0);
  if (!entries.empty()) entries.back().SliceBytesInBuffer += static_cast<uint32_t>(padding);
  out.slice_control.resize(entries.size() * sizeof(SliceHevcShort));
  if (!entries.empty()) std::memcpy(out.slice_control.data(), entries.data(), out.slice_control.size());
  out.slices = static_cast<uint32_t>(entries.size());
  return out;
}

}  // namespace tavrel::video::dxva

#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.hpp"

// HEVC's parameter sets and slice segment headers, as the standard (clause 7.3) writes them, with the derived
// variables of reference picture sets and scaling lists that a hardware accelerator is handed. Every count that
// the stream states is checked against the standard's limit before an array is sized by it: a stream that passes
// one is refused, never trusted. Pure data work; one parser per stream, on its thread.
namespace tavrel::video::hevc {

// Each syntax element as it is read, by its name in the standard ("pic_width_in_luma_samples",
// "delta_poc_s0_minus1[2]"), for a test to hold against another reading of the same bits.
using SyntaxTrace = std::function<void(std::string_view name, int64_t value)>;

inline constexpr size_t kMaxSubLayers = 7;
inline constexpr size_t kMaxDpbSize = 16;
inline constexpr size_t kMaxShortTermSets = 64;
inline constexpr size_t kMaxLongTermSps = 32;
inline constexpr size_t kMaxTileColumns = 20;
inline constexpr size_t kMaxTileRows = 22;
inline constexpr size_t kMaxChromaQpOffsets = 6;

struct ShortTermRps {
  bool inter_ref_pic_set_prediction_flag = false;
  uint32_t delta_idx_minus1 = 0;
  uint32_t num_negative_pics = 0, num_positive_pics = 0;  // NumNegativePics, NumPositivePics
  std::array<int32_t, kMaxDpbSize> delta_poc_s0{}, delta_poc_s1{};
  std::array<bool, kMaxDpbSize> used_by_curr_pic_s0{}, used_by_curr_pic_s1{};

  uint32_t num_delta_pocs() const { return num_negative_pics + num_positive_pics; }
};

// ScalingList[sizeId][matrixId][i] with prediction and the default lists applied; the DC values of the 16x16 and
// 32x32 lists (scaling_list_dc_coef_minus8 + 8).
struct ScalingLists {
  std::array<std::array<std::array<uint8_t, 64>, 6>, 4> lists{};
  std::array<std::array<uint8_t, 6>, 2> dc{};
};

// The lists that apply where a stream codes none of its own.
ScalingLists default_scaling_lists();

struct Sps {
  uint32_t sps_video_parameter_set_id = 0;
  uint32_t sps_max_sub_layers_minus1 = 0;
  uint32_t sps_seq_parameter_set_id = 0;
  uint32_t chroma_format_idc = 0;
  bool separate_colour_plane_flag = false;
  uint32_t pic_width_in_luma_samples = 0, pic_height_in_luma_samples = 0;
  bool conformance_window_flag = false;
  uint32_t conf_win_left_offset = 0, conf_win_right_offset = 0, conf_win_top_offset = 0, conf_win_bottom_offset = 0;
  uint32_t bit_depth_luma_minus8 = 0, bit_depth_chroma_minus8 = 0;
  uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
  std::array<uint32_t, kMaxSubLayers> sps_max_dec_pic_buffering_minus1{}, sps_max_num_reorder_pics{},
      sps_max_latency_increase_plus1{};
  uint32_t log2_min_luma_coding_block_size_minus3 = 0, log2_diff_max_min_luma_coding_block_size = 0;
  uint32_t log2_min_luma_transform_block_size_minus2 = 0, log2_diff_max_min_luma_transform_block_size = 0;
  uint32_t max_transform_hierarchy_depth_inter = 0, max_transform_hierarchy_depth_intra = 0;
  bool scaling_list_enabled_flag = false;
  std::optional<ScalingLists> scaling;  // the SPS's own lists when it carries them
  bool amp_enabled_flag = false, sample_adaptive_offset_enabled_flag = false, pcm_enabled_flag = false;
  uint32_t pcm_sample_bit_depth_luma_minus1 = 0, pcm_sample_bit_depth_chroma_minus1 = 0;
  uint32_t log2_min_pcm_luma_coding_block_size_minus3 = 0, log2_diff_max_min_pcm_luma_coding_block_size = 0;
  bool pcm_loop_filter_disabled_flag = false;
  std::vector<ShortTermRps> short_term_sets;  // num_short_term_ref_pic_sets of them
  bool long_term_ref_pics_present_flag = false;
  std::vector<uint32_t> lt_ref_pic_poc_lsb_sps;
  std::vector<bool> used_by_curr_pic_lt_sps_flag;
  bool sps_temporal_mvp_enabled_flag = false, strong_intra_smoothing_enabled_flag = false;
  // The range extension.
  bool transform_skip_rotation_enabled_flag = false, transform_skip_context_enabled_flag = false,
       implicit_rdpcm_enabled_flag = false, explicit_rdpcm_enabled_flag = false,
       extended_precision_processing_flag = false, intra_smoothing_disabled_flag = false,
       high_precision_offsets_enabled_flag = false, persistent_rice_adaptation_enabled_flag = false,
       cabac_bypass_alignment_enabled_flag = false;

  uint32_t highest_tid() const { return sps_max_sub_layers_minus1 < 6 ? sps_max_sub_layers_minus1 : 6; }
  uint32_t max_pic_order_cnt_lsb() const { return 1u << (log2_max_pic_order_cnt_lsb_minus4 + 4); }
};

struct Pps {
  uint32_t pps_pic_parameter_set_id = 0, pps_seq_parameter_set_id = 0;
  bool dependent_slice_segments_enabled_flag = false, output_flag_present_flag = false;
  uint32_t num_extra_slice_header_bits = 0;
  bool sign_data_hiding_enabled_flag = false, cabac_init_present_flag = false;
  uint32_t num_ref_idx_l0_default_active_minus1 = 0, num_ref_idx_l1_default_active_minus1 = 0;
  int32_t init_qp_minus26 = 0;
  bool constrained_intra_pred_flag = false, transform_skip_enabled_flag = false, cu_qp_delta_enabled_flag = false;
  uint32_t diff_cu_qp_delta_depth = 0;
  int32_t pps_cb_qp_offset = 0, pps_cr_qp_offset = 0;
  bool pps_slice_chroma_qp_offsets_present_flag = false, weighted_pred_flag = false, weighted_bipred_flag = false,
       transquant_bypass_enabled_flag = false, tiles_enabled_flag = false, entropy_coding_sync_enabled_flag = false;
  uint32_t num_tile_columns_minus1 = 0, num_tile_rows_minus1 = 0;
  bool uniform_spacing_flag = true;
  std::array<uint32_t, kMaxTileColumns> column_width_minus1{};
  std::array<uint32_t, kMaxTileRows> row_height_minus1{};
  bool loop_filter_across_tiles_enabled_flag = true, pps_loop_filter_across_slices_enabled_flag = false;
  bool deblocking_filter_override_enabled_flag = false, pps_deblocking_filter_disabled_flag = false;
  int32_t pps_beta_offset_div2 = 0, pps_tc_offset_div2 = 0;
  std::optional<ScalingLists> scaling;
  bool lists_modification_present_flag = false;
  uint32_t log2_parallel_merge_level_minus2 = 0;
  bool slice_segment_header_extension_present_flag = false;
  // The range extension.
  uint32_t log2_max_transform_skip_block_size_minus2 = 0;
  bool cross_component_prediction_enabled_flag = false, chroma_qp_offset_list_enabled_flag = false;
  uint32_t diff_cu_chroma_qp_offset_depth = 0, chroma_qp_offset_list_len_minus1 = 0;
  std::array<int32_t, kMaxChromaQpOffsets> cb_qp_offset_list{}, cr_qp_offset_list{};
  uint32_t log2_sao_offset_scale_luma = 0, log2_sao_offset_scale_chroma = 0;
};

struct LongTermEntry {
  uint32_t poc_lsb_lt = 0;  // PocLsbLt
  bool used_by_curr_pic_lt = false;
  bool delta_poc_msb_present_flag = false;
  uint32_t delta_poc_msb_cycle_lt = 0;  // DeltaPocMsbCycleLt, summed as the standard says
};

struct SliceHeader {
  uint8_t nal_unit_type = 0;
  bool first_slice_segment_in_pic_flag = false;
  uint32_t slice_pic_parameter_set_id = 0;
  bool dependent_slice_segment_flag = false;
  uint32_t slice_segment_address = 0;
  uint32_t slice_type = 0;
  uint32_t slice_pic_order_cnt_lsb = 0;
  bool short_term_ref_pic_set_sps_flag = false;
  uint32_t short_term_ref_pic_set_idx = 0;
  ShortTermRps short_term_set;           // the slice's own, when not the SPS's
  uint32_t short_term_set_bits = 0;      // the bits its st_ref_pic_set() took
  std::vector<LongTermEntry> long_term;  // num_long_term_sps + num_long_term_pics
  bool slice_temporal_mvp_enabled_flag = false;

  bool idr() const { return nal_unit_type == 19 || nal_unit_type == 20; }
  bool irap() const { return nal_unit_type >= 16 && nal_unit_type <= 23; }
};

// The sets of one stream, kept by id; a later set of an id replaces the earlier one.
class Parser {
 public:
  // A whole NAL unit from its two-byte header on, emulation prevention still in. A failure says what was wrong.
  std::expected<void, std::string> parse_vps(ByteView unit, const SyntaxTrace& trace = {});
  std::expected<void, std::string> parse_sps(ByteView unit, const SyntaxTrace& trace = {});
  std::expected<void, std::string> parse_pps(ByteView unit, const SyntaxTrace& trace = {});
  // Against the sets kept so far.
  std::expected<SliceHeader, std::string> parse_slice_header(ByteView unit, const SyntaxTrace& trace = {}) const;

  const Pps* pps(uint32_t id) const;
  const Sps* sps(uint32_t id) const;
  const Sps* sps_of(const Pps& pps) const;

 private:
  std::map<uint32_t, uint32_t> vps_;  // id, sub-layers: only its being there is used
  std::map<uint32_t, Sps> sps_;
  std::map<uint32_t, Pps> pps_;
};

}  // namespace tavrel::video::hevc

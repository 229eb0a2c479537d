#include "playback/video/hevc_syntax.hpp"

#include <algorithm>
#include <format>

#include "playback/video/annex_b.hpp"
#include "playback/video/hevc_syntax_reader.hpp"

namespace tavrel::video::hevc {

namespace detail {

std::expected<Bytes, std::string> payload(ByteView unit) {
  if (unit.size() < 3) return std::unexpected("the unit is too short");
  return annexb::unescape_rbsp(unit.subspan(2));
}

ShortTermRps st_ref_pic_set(Syntax& s, uint32_t index, const std::vector<ShortTermRps>& sets, bool in_slice) {
  ShortTermRps rps;
  if (index != 0) rps.inter_ref_pic_set_prediction_flag = s.flag("inter_ref_pic_set_prediction_flag");
  if (rps.inter_ref_pic_set_prediction_flag) {
    if (in_slice) rps.delta_idx_minus1 = s.ue("delta_idx_minus1", index - 1);
    const ShortTermRps& ref = sets[index - (rps.delta_idx_minus1 + 1)];
    const bool sign = s.flag("delta_rps_sign");
    const uint32_t abs_minus1 = s.ue("abs_delta_rps_minus1", 32767);
    const int32_t delta_rps = (1 - 2 * int32_t(sign)) * int32_t(abs_minus1 + 1);
    std::array<bool, kMaxDpbSize + 1> used{}, use_delta{};
    for (uint32_t j = 0; j <= ref.num_delta_pocs() && s.ok(); ++j) {
      used[j] = s.flag(at("used_by_curr_pic_flag", j));
      use_delta[j] = used[j] || s.flag(at("use_delta_flag", j));
    }
    // Equations 7-61 and 7-62.
    auto add = [&](bool negative, int32_t poc, bool used_now) {
      auto& count = negative ? rps.num_negative_pics : rps.num_positive_pics;
      // The limit is on both lists together: a set predicted from this one reads a flag for each of its pictures.
      if (rps.num_delta_pocs() >= kMaxDpbSize) return s.fail("a reference picture set of more than 16 pictures");
      (negative ? rps.delta_poc_s0 : rps.delta_poc_s1)[count] = poc;
      (negative ? rps.used_by_curr_pic_s0 : rps.used_by_curr_pic_s1)[count] = used_now;
      ++count;
    };
    for (int32_t j = int32_t(ref.num_positive_pics) - 1; j >= 0; --j) {
      const int32_t poc = ref.delta_poc_s1[j] + delta_rps;
      const size_t k = ref.num_negative_pics + j;
      if (poc < 0 && use_delta[k]) add(true, poc, used[k]);
    }
    if (delta_rps < 0 && use_delta[ref.num_delta_pocs()]) add(true, delta_rps, used[ref.num_delta_pocs()]);
    for (uint32_t j = 0; j < ref.num_negative_pics; ++j) {
      const int32_t poc = ref.delta_poc_s0[j] + delta_rps;
      if (poc < 0 && use_delta[j]) add(true, poc, used[j]);
    }
    for (int32_t j = int32_t(ref.num_negative_pics) - 1; j >= 0; --j) {
      const int32_t poc = ref.delta_poc_s0[j] + delta_rps;
      if (poc > 0 && use_delta[j]) add(false, poc, used[j]);
    }
    if (delta_rps > 0 && use_delta[ref.num_delta_pocs()]) add(false, delta_rps, used[ref.num_delta_pocs()]);
    for (uint32_t j = 0; j < ref.num_positive_pics; ++j) {
      const int32_t poc = ref.delta_poc_s1[j] + delta_rps;
      const size_t k = ref.num_negative_pics + j;
      if (poc > 0 && use_delta[k]) add(false, poc, used[k]);
    }
    return rps;
  }
  rps.num_negative_pics = s.ue("num_negative_pics", kMaxDpbSize);
  rps.num_positive_pics = s.ue("num_positive_pics", kMaxDpbSize - rps.num_negative_pics);
  int32_t poc = 0;
  for (uint32_t i = 0; i < rps.num_negative_pics; ++i) {
    poc -= int32_t(s.ue(at("delta_poc_s0_minus1", i), 32767)) + 1;
    rps.delta_poc_s0[i] = poc;
    rps.used_by_curr_pic_s0[i] = s.flag(at("used_by_curr_pic_s0_flag", i));
  }
  poc = 0;
  for (uint32_t i = 0; i < rps.num_positive_pics; ++i) {
    poc += int32_t(s.ue(at("delta_poc_s1_minus1", i), 32767)) + 1;
    rps.delta_poc_s1[i] = poc;
    rps.used_by_curr_pic_s1[i] = s.flag(at("used_by_curr_pic_s1_flag", i));
  }
  return rps;
}

}  // namespace detail

namespace {

using detail::at;
using detail::payload;
using detail::st_ref_pic_set;
using detail::Syntax;

// Fixed-length fields of profile_tier_level that nothing here uses are passed over as bits.
void profile_tier_level(Syntax& s, uint32_t max_sub_layers_minus1) {
  s.skip(88);
  s.u("general_level_idc", 8);
  std::array<bool, 8> profile_present{}, level_present{};
  for (uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
    profile_present[i] = s.flag(at("sub_layer_profile_present_flag", i));
    level_present[i] = s.flag(at("sub_layer_level_present_flag", i));
  }
  if (max_sub_layers_minus1 > 0) s.skip(2 * (8 - max_sub_layers_minus1));
  for (uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
    if (profile_present[i]) s.skip(88);
    if (level_present[i]) s.u(at("sub_layer_level_idc", i), 8);
  }
}

// The standard's default lists (Tables 7-5 and 7-6): flat 16 for 4x4, and these for the larger intra and inter.
constexpr std::array<uint8_t, 64> kDefaultIntra = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 17, 16, 17, 18,
                                                   17, 18, 18, 17, 18, 21, 19, 20, 21, 20, 19, 21, 24, 22, 22, 24,
                                                   24, 22, 22, 24, 25, 25, 27, 30, 27, 25, 25, 29, 31, 35, 35, 31,
                                                   29, 36, 41, 44, 41, 36, 47, 54, 54, 47, 65, 70, 65, 88, 88, 115};
constexpr std::array<uint8_t, 64> kDefaultInter = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 18,
                                                   18, 18, 18, 18, 18, 20, 20, 20, 20, 20, 20, 20, 24, 24, 24, 24,
                                                   24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 28, 28, 28, 28, 28,
                                                   28, 33, 33, 33, 33, 33, 41, 41, 41, 41, 54, 54, 54, 71, 71, 91};

std::array<uint8_t, 64> default_list(uint32_t size_id, uint32_t matrix_id) {
  if (size_id == 0) {
    std::array<uint8_t, 64> flat{};
    flat.fill(16);
    return flat;
  }
  return matrix_id < 3 ? kDefaultIntra : kDefaultInter;
}

}  // namespace

ScalingLists default_scaling_lists() {
  ScalingLists lists;
  for (uint32_t size_id = 0; size_id < 4; ++size_id) {
    for (uint32_t matrix_id = 0; matrix_id < 6; ++matrix_id)
      lists.lists[size_id][matrix_id] = default_list(size_id, matrix_id);
  }
  for (auto& dc : lists.dc) dc.fill(16);
  return lists;
}

namespace {

ScalingLists scaling_list_data(Syntax& s) {
  ScalingLists lists = default_scaling_lists();
  for (uint32_t size_id = 0; size_id < 4; ++size_id) {
    const uint32_t coefficients = std::min(64u, 1u << (4 + (size_id << 1)));
    for (uint32_t matrix_id = 0; matrix_id < 6; matrix_id += size_id == 3 ? 3 : 1) {
      auto& list = lists.lists[size_id][matrix_id];
      if (!s.flag(at("scaling_list_pred_mode_flag", size_id, matrix_id))) {
        const uint32_t delta =
            s.ue(at("scaling_list_pred_matrix_id_delta", size_id, matrix_id), size_id == 3 ? matrix_id / 3 : matrix_id);
        if (delta == 0) {
          list = default_list(size_id, matrix_id);
          if (size_id > 1) lists.dc[size_id - 2][matrix_id] = 16;
        } else {
          const uint32_t reference = matrix_id - delta * (size_id == 3 ? 3 : 1);
          list = lists.lists[size_id][reference];
          if (size_id > 1) lists.dc[size_id - 2][matrix_id] = lists.dc[size_id - 2][reference];
        }
        continue;
      }
      int32_t next = 8;
      if (size_id > 1) {
        next = s.se(at("scaling_list_dc_coef_minus8", size_id - 2, matrix_id), -7, 247) + 8;
        lists.dc[size_id - 2][matrix_id] = static_cast<uint8_t>(next);
      }
      for (uint32_t i = 0; i < coefficients; ++i) {
        const int32_t delta = s.se("scaling_list_delta_coef", -128, 127);
        next = (next + delta + 256) % 256;
        list[i] = static_cast<uint8_t>(next);
      }
    }
  }
  // The 32x32 chroma lists of 4:4:4 are the 16x16 ones (clause 7.4.5).
  for (uint32_t matrix_id : {1u, 2u, 4u, 5u}) {
    lists.lists[3][matrix_id] = lists.lists[2][matrix_id];
    lists.dc[1][matrix_id] = lists.dc[0][matrix_id];
  }
  return lists;
}

void sub_layer_hrd(Syntax& s, uint32_t cpb_count, bool sub_pic) {
  for (uint32_t i = 0; i <= cpb_count; ++i) {
    s.ue(at("bit_rate_value_minus1", i), UINT32_MAX - 1);
    s.ue(at("cpb_size_value_minus1", i), UINT32_MAX - 1);
    if (sub_pic) {
      s.ue(at("cpb_size_du_value_minus1", i), UINT32_MAX - 1);
      s.ue(at("bit_rate_du_value_minus1", i), UINT32_MAX - 1);
    }
    s.flag(at("cbr_flag", i));
  }
}

void hrd_parameters(Syntax& s, bool common, uint32_t max_sub_layers_minus1) {
  bool nal = false, vcl = false, sub_pic = false;
  if (common) {
    nal = s.flag("nal_hrd_parameters_present_flag");
    vcl = s.flag("vcl_hrd_parameters_present_flag");
    if (nal || vcl) {
      sub_pic = s.flag("sub_pic_hrd_params_present_flag");
      if (sub_pic) {
        s.u("tick_divisor_minus2", 8);
        s.u("du_cpb_removal_delay_increment_length_minus1", 5);
        s.flag("sub_pic_cpb_params_in_pic_timing_sei_flag");
        s.u("dpb_output_delay_du_length_minus1", 5);
      }
      s.u("bit_rate_scale", 4);
      s.u("cpb_size_scale", 4);
      if (sub_pic) s.u("cpb_size_du_scale", 4);
      s.u("initial_cpb_removal_delay_length_minus1", 5);
      s.u("au_cpb_removal_delay_length_minus1", 5);
      s.u("dpb_output_delay_length_minus1", 5);
    }
  }
  for (uint32_t i = 0; i <= max_sub_layers_minus1 && s.ok(); ++i) {
    bool fixed = s.flag(at("fixed_pic_rate_general_flag", i));
    if (!fixed) fixed = s.flag(at("fixed_pic_rate_within_cvs_flag", i));
    bool low_delay = false;
    if (fixed) {
      s.ue(at("elemental_duration_in_tc_minus1", i), 2047);
    } else {
      low_delay = s.flag(at("low_delay_hrd_flag", i));
    }
    uint32_t cpb_count = 0;
    if (!low_delay) cpb_count = s.ue(at("cpb_cnt_minus1", i), 31);
    if (nal) sub_layer_hrd(s, cpb_count, sub_pic);
    if (vcl) sub_layer_hrd(s, cpb_count, sub_pic);
  }
}

void vui_parameters(Syntax& s, const Sps& sps) {
  if (s.flag("aspect_ratio_info_present_flag") && s.u("aspect_ratio_idc", 8) == 255) {
    s.u("sar_width", 16);
    s.u("sar_height", 16);
  }
  if (s.flag("overscan_info_present_flag")) s.flag("overscan_appropriate_flag");
  if (s.flag("video_signal_type_present_flag")) {
    s.u("video_format", 3);
    s.flag("video_full_range_flag");
    if (s.flag("colour_description_present_flag")) {
      s.u("colour_primaries", 8);
      s.u("transfer_characteristics", 8);
      s.u("matrix_coefficients", 8);
    }
  }
  if (s.flag("chroma_loc_info_present_flag")) {
    s.ue("chroma_sample_loc_type_top_field", 5);
    s.ue("chroma_sample_loc_type_bottom_field", 5);
  }
  s.flag("neutral_chroma_indication_flag");
  s.flag("field_seq_flag");
  s.flag("frame_field_info_present_flag");
  if (s.flag("default_display_window_flag")) {
    for (auto name : {"def_disp_win_left_offset", "def_disp_win_right_offset", "def_disp_win_top_offset",
                      "def_disp_win_bottom_offset"}) {
      s.ue(name, 1u << 16);
    }
  }
  if (s.flag("vui_timing_info_present_flag")) {
    s.u("vui_num_units_in_tick", 32);
    s.u("vui_time_scale", 32);
    if (s.flag("vui_poc_proportional_to_timing_flag")) s.ue("vui_num_ticks_poc_diff_one_minus1", UINT32_MAX - 1);
    if (s.flag("vui_hrd_parameters_present_flag")) hrd_parameters(s, true, sps.sps_max_sub_layers_minus1);
  }
  if (s.flag("bitstream_restriction_flag")) {
    s.flag("tiles_fixed_structure_flag");
    s.flag("motion_vectors_over_pic_boundaries_flag");
    s.flag("restricted_ref_pic_lists_flag");
    s.ue("min_spatial_segmentation_idc", 4095);
    s.ue("max_bytes_per_pic_denom", 16);
    s.ue("max_bits_per_min_cu_denom", 16);
    s.ue("log2_max_mv_length_horizontal", 15);
    s.ue("log2_max_mv_length_vertical", 15);
  }
}

void sps_range_extension(Syntax& s, Sps& sps) {
  sps.transform_skip_rotation_enabled_flag = s.flag("transform_skip_rotation_enabled_flag");
  sps.transform_skip_context_enabled_flag = s.flag("transform_skip_context_enabled_flag");
  sps.implicit_rdpcm_enabled_flag = s.flag("implicit_rdpcm_enabled_flag");
  sps.explicit_rdpcm_enabled_flag = s.flag("explicit_rdpcm_enabled_flag");
  sps.extended_precision_processing_flag = s.flag("extended_precision_processing_flag");
  sps.intra_smoothing_disabled_flag = s.flag("intra_smoothing_disabled_flag");
  sps.high_precision_offsets_enabled_flag = s.flag("high_precision_offsets_enabled_flag");
  sps.persistent_rice_adaptation_enabled_flag = s.flag("persistent_rice_adaptation_enabled_flag");
  sps.cabac_bypass_alignment_enabled_flag = s.flag("cabac_bypass_alignment_enabled_flag");
}

void sps_coding_tools(Syntax& s, Sps& sps) {
  sps.log2_min_luma_coding_block_size_minus3 = s.ue("log2_min_luma_coding_block_size_minus3", 3);
  sps.log2_diff_max_min_luma_coding_block_size = s.ue("log2_diff_max_min_luma_coding_block_size", 3);
  sps.log2_min_luma_transform_block_size_minus2 = s.ue("log2_min_luma_transform_block_size_minus2", 3);
  sps.log2_diff_max_min_luma_transform_block_size = s.ue("log2_diff_max_min_luma_transform_block_size", 3);
  sps.max_transform_hierarchy_depth_inter = s.ue("max_transform_hierarchy_depth_inter", 4);
  sps.max_transform_hierarchy_depth_intra = s.ue("max_transform_hierarchy_depth_intra", 4);
  sps.scaling_list_enabled_flag = s.flag("scaling_list_enabled_flag");
  if (sps.scaling_list_enabled_flag && s.flag("sps_scaling_list_data_present_flag")) sps.scaling = scaling_list_data(s);
  sps.amp_enabled_flag = s.flag("amp_enabled_flag");
  sps.sample_adaptive_offset_enabled_flag = s.flag("sample_adaptive_offset_enabled_flag");
  sps.pcm_enabled_flag = s.flag("pcm_enabled_flag");
  if (sps.pcm_enabled_flag) {
    sps.pcm_sample_bit_depth_luma_minus1 = s.u("pcm_sample_bit_depth_luma_minus1", 4);
    sps.pcm_sample_bit_depth_chroma_minus1 = s.u("pcm_sample_bit_depth_chroma_minus1", 4);
    sps.log2_min_pcm_luma_coding_block_size_minus3 = s.ue("log2_min_pcm_luma_coding_block_size_minus3", 2);
    sps.log2_diff_max_min_pcm_luma_coding_block_size = s.ue("log2_diff_max_min_pcm_luma_coding_block_size", 2);
    sps.pcm_loop_filter_disabled_flag = s.flag("pcm_loop_filter_disabled_flag");
  }
  const uint32_t sets = s.ue("num_short_term_ref_pic_sets", kMaxShortTermSets);
  for (uint32_t i = 0; i < sets && s.ok(); ++i)
    sps.short_term_sets.push_back(st_ref_pic_set(s, i, sps.short_term_sets, false));
  sps.long_term_ref_pics_present_flag = s.flag("long_term_ref_pics_present_flag");
  if (sps.long_term_ref_pics_present_flag) {
    const uint32_t count = s.ue("num_long_term_ref_pics_sps", kMaxLongTermSps);
    for (uint32_t i = 0; i < count && s.ok(); ++i) {
      sps.lt_ref_pic_poc_lsb_sps.push_back(
          s.u(at("lt_ref_pic_poc_lsb_sps", i), sps.log2_max_pic_order_cnt_lsb_minus4 + 4));
      sps.used_by_curr_pic_lt_sps_flag.push_back(s.flag(at("used_by_curr_pic_lt_sps_flag", i)));
    }
  }
  sps.sps_temporal_mvp_enabled_flag = s.flag("sps_temporal_mvp_enabled_flag");
  sps.strong_intra_smoothing_enabled_flag = s.flag("strong_intra_smoothing_enabled_flag");
}

void pps_range_extension(Syntax& s, Pps& pps) {
  if (pps.transform_skip_enabled_flag) {
    pps.log2_max_transform_skip_block_size_minus2 = s.ue("log2_max_transform_skip_block_size_minus2", 3);
  }
  pps.cross_component_prediction_enabled_flag = s.flag("cross_component_prediction_enabled_flag");
  pps.chroma_qp_offset_list_enabled_flag = s.flag("chroma_qp_offset_list_enabled_flag");
  if (pps.chroma_qp_offset_list_enabled_flag) {
    pps.diff_cu_chroma_qp_offset_depth = s.ue("diff_cu_chroma_qp_offset_depth", 3);
    pps.chroma_qp_offset_list_len_minus1 = s.ue("chroma_qp_offset_list_len_minus1", kMaxChromaQpOffsets - 1);
    for (uint32_t i = 0; i <= pps.chroma_qp_offset_list_len_minus1; ++i) {
      pps.cb_qp_offset_list[i] = s.se(at("cb_qp_offset_list", i), -12, 12);
      pps.cr_qp_offset_list[i] = s.se(at("cr_qp_offset_list", i), -12, 12);
    }
  }
  pps.log2_sao_offset_scale_luma = s.ue("log2_sao_offset_scale_luma", 6);
  pps.log2_sao_offset_scale_chroma = s.ue("log2_sao_offset_scale_chroma", 6);
}

}  // namespace

std::expected<void, std::string> Parser::parse_vps(ByteView unit, const SyntaxTrace& trace) {
  const auto rbsp_or = payload(unit);
  if (!rbsp_or) return std::unexpected(rbsp_or.error());
  const Bytes& rbsp = *rbsp_or;
  Syntax s(rbsp, trace);
  const uint32_t id = s.u("vps_video_parameter_set_id", 4);
  s.flag("vps_base_layer_internal_flag");
  s.flag("vps_base_layer_available_flag");
  s.u("vps_max_layers_minus1", 6);
  const uint32_t sub_layers = s.u("vps_max_sub_layers_minus1", 3);
  if (sub_layers >= kMaxSubLayers) s.fail("vps_max_sub_layers_minus1 is over 6");
  if (s.error()) return std::unexpected(*s.error());
  vps_[id] = sub_layers;
  return {};
}

std::expected<void, std::string> Parser::parse_sps(ByteView unit, const SyntaxTrace& trace) {
  const auto rbsp_or = payload(unit);
  if (!rbsp_or) return std::unexpected(rbsp_or.error());
  const Bytes& rbsp = *rbsp_or;
  Syntax s(rbsp, trace);
  Sps sps;
  sps.sps_video_parameter_set_id = s.u("sps_video_parameter_set_id", 4);
  sps.sps_max_sub_layers_minus1 = s.u("sps_max_sub_layers_minus1", 3);
  if (sps.sps_max_sub_layers_minus1 >= kMaxSubLayers) s.fail("sps_max_sub_layers_minus1 is over 6");
  // The per-layer arrays below are indexed by this count, whether or not their own reads still succeed.
  if (s.error()) return std::unexpected(*s.error());
  s.flag("sps_temporal_id_nesting_flag");
  profile_tier_level(s, sps.sps_max_sub_layers_minus1);
  sps.sps_seq_parameter_set_id = s.ue("sps_seq_parameter_set_id", 15);
  sps.chroma_format_idc = s.ue("chroma_format_idc", 3);
  if (sps.chroma_format_idc == 3) sps.separate_colour_plane_flag = s.flag("separate_colour_plane_flag");
  sps.pic_width_in_luma_samples = s.ue("pic_width_in_luma_samples", 16888);
  sps.pic_height_in_luma_samples = s.ue("pic_height_in_luma_samples", 16888);
  sps.conformance_window_flag = s.flag("conformance_window_flag");
  if (sps.conformance_window_flag) {
    sps.conf_win_left_offset = s.ue("conf_win_left_offset", 16888);
    sps.conf_win_right_offset = s.ue("conf_win_right_offset", 16888);
    sps.conf_win_top_offset = s.ue("conf_win_top_offset", 16888);
    sps.conf_win_bottom_offset = s.ue("conf_win_bottom_offset", 16888);
  }
  sps.bit_depth_luma_minus8 = s.ue("bit_depth_luma_minus8", 8);
  sps.bit_depth_chroma_minus8 = s.ue("bit_depth_chroma_minus8", 8);
  sps.log2_max_pic_order_cnt_lsb_minus4 = s.ue("log2_max_pic_order_cnt_lsb_minus4", 12);
  const bool every_layer = s.flag("sps_sub_layer_ordering_info_present_flag");
  for (uint32_t i = every_layer ? 0 : sps.sps_max_sub_layers_minus1; i <= sps.sps_max_sub_layers_minus1 && s.ok();
       ++i) {
    sps.sps_max_dec_pic_buffering_minus1[i] = s.ue(at("sps_max_dec_pic_buffering_minus1", i), kMaxDpbSize - 1);
    sps.sps_max_num_reorder_pics[i] = s.ue(at("sps_max_num_reorder_pics", i), sps.sps_max_dec_pic_buffering_minus1[i]);
    sps.sps_max_latency_increase_plus1[i] = s.ue(at("sps_max_latency_increase_plus1", i), UINT32_MAX - 1);
  }
  for (uint32_t i = 0; !every_layer && i < sps.sps_max_sub_layers_minus1; ++i) {
    sps.sps_max_dec_pic_buffering_minus1[i] = sps.sps_max_dec_pic_buffering_minus1[sps.sps_max_sub_layers_minus1];
    sps.sps_max_num_reorder_pics[i] = sps.sps_max_num_reorder_pics[sps.sps_max_sub_layers_minus1];
    sps.sps_max_latency_increase_plus1[i] = sps.sps_max_latency_increase_plus1[sps.sps_max_sub_layers_minus1];
  }
  sps_coding_tools(s, sps);
  if (s.flag("vui_parameters_present_flag")) vui_parameters(s, sps);
  if (s.flag("sps_extension_present_flag")) {
    const bool range = s.flag("sps_range_extension_flag");
    s.flag("sps_multilayer_extension_flag");
    s.flag("sps_3d_extension_flag");
    s.flag("sps_scc_extension_flag");
    s.u("sps_extension_4bits", 4);
    if (range) sps_range_extension(s, sps);
  }
  if (s.error()) return std::unexpected(*s.error());
  sps_[sps.sps_seq_parameter_set_id] = std::move(sps);
  return {};
}

std::expected<void, std::string> Parser::parse_pps(ByteView unit, const SyntaxTrace& trace) {
  const auto rbsp_or = payload(unit);
  if (!rbsp_or) return std::unexpected(rbsp_or.error());
  const Bytes& rbsp = *rbsp_or;
  Syntax s(rbsp, trace);
  Pps pps;
  pps.pps_pic_parameter_set_id = s.ue("pps_pic_parameter_set_id", 63);
  pps.pps_seq_parameter_set_id = s.ue("pps_seq_parameter_set_id", 15);
  pps.dependent_slice_segments_enabled_flag = s.flag("dependent_slice_segments_enabled_flag");
  pps.output_flag_present_flag = s.flag("output_flag_present_flag");
  pps.num_extra_slice_header_bits = s.u("num_extra_slice_header_bits", 3);
  pps.sign_data_hiding_enabled_flag = s.flag("sign_data_hiding_enabled_flag");
  pps.cabac_init_present_flag = s.flag("cabac_init_present_flag");
  pps.num_ref_idx_l0_default_active_minus1 = s.ue("num_ref_idx_l0_default_active_minus1", 14);
  pps.num_ref_idx_l1_default_active_minus1 = s.ue("num_ref_idx_l1_default_active_minus1", 14);
  pps.init_qp_minus26 = s.se("init_qp_minus26", -(26 + 6 * 8), 25);
  pps.constrained_intra_pred_flag = s.flag("constrained_intra_pred_flag");
  pps.transform_skip_enabled_flag = s.flag("transform_skip_enabled_flag");
  pps.cu_qp_delta_enabled_flag = s.flag("cu_qp_delta_enabled_flag");
  if (pps.cu_qp_delta_enabled_flag) pps.diff_cu_qp_delta_depth = s.ue("diff_cu_qp_delta_depth", 3);
  pps.pps_cb_qp_offset = s.se("pps_cb_qp_offset", -12, 12);
  pps.pps_cr_qp_offset = s.se("pps_cr_qp_offset", -12, 12);
  pps.pps_slice_chroma_qp_offsets_present_flag = s.flag("pps_slice_chroma_qp_offsets_present_flag");
  pps.weighted_pred_flag = s.flag("weighted_pred_flag");
  pps.weighted_bipred_flag = s.flag("weighted_bipred_flag");
  pps.transquant_bypass_enabled_flag = s.flag("transquant_bypass_enabled_flag");
  pps.tiles_enabled_flag = s.flag("tiles_enabled_flag");
  pps.entropy_coding_sync_enabled_flag = s.flag("entropy_coding_sync_enabled_flag");
  if (pps.tiles_enabled_flag) {
    pps.num_tile_columns_minus1 = s.ue("num_tile_columns_minus1", kMaxTileColumns - 1);
    pps.num_tile_rows_minus1 = s.ue("num_tile_rows_minus1", kMaxTileRows - 1);
    pps.uniform_spacing_flag = s.flag("uniform_spacing_flag");
    if (!pps.uniform_spacing_flag) {
      for (uint32_t i = 0; i < pps.num_tile_columns_minus1; ++i)
        pps.column_width_minus1[i] = s.ue(at("column_width_minus1", i), 16888);
      for (uint32_t i = 0; i < pps.num_tile_rows_minus1; ++i)
        pps.row_height_minus1[i] = s.ue(at("row_height_minus1", i), 16888);
    }
    pps.loop_filter_across_tiles_enabled_flag = s.flag("loop_filter_across_tiles_enabled_flag");
  }
  pps.pps_loop_filter_across_slices_enabled_flag = s.flag("pps_loop_filter_across_slices_enabled_flag");
  if (s.flag("deblocking_filter_control_present_flag")) {
    pps.deblocking_filter_override_enabled_flag = s.flag("deblocking_filter_override_enabled_flag");
    pps.pps_deblocking_filter_disabled_flag = s.flag("pps_deblocking_filter_disabled_flag");
    if (!pps.pps_deblocking_filter_disabled_flag) {
      pps.pps_beta_offset_div2 = s.se("pps_beta_offset_div2", -6, 6);
      pps.pps_tc_offset_div2 = s.se("pps_tc_offset_div2", -6, 6);
    }
  }
  if (s.flag("pps_scaling_list_data_present_flag")) pps.scaling = scaling_list_data(s);
  pps.lists_modification_present_flag = s.flag("lists_modification_present_flag");
  pps.log2_parallel_merge_level_minus2 = s.ue("log2_parallel_merge_level_minus2", 4);
  pps.slice_segment_header_extension_present_flag = s.flag("slice_segment_header_extension_present_flag");
  if (s.flag("pps_extension_present_flag")) {
    const bool range = s.flag("pps_range_extension_flag");
    s.flag("pps_multilayer_extension_flag");
    s.flag("pps_3d_extension_flag");
    s.flag("pps_scc_extension_flag");
    s.u("pps_extension_4bits", 4);
    if (range) pps_range_extension(s, pps);
  }
  if (s.error()) return std::unexpected(*s.error());
  pps_[pps.pps_pic_parameter_set_id] = pps;
  return {};
}

const Pps* Parser::pps(uint32_t id) const {
  const auto found = pps_.find(id);
  return found == pps_.end() ? nullptr : &found->second;
}

const Sps* Parser::sps(uint32_t id) const {
  const auto found = sps_.find(id);
  return found == sps_.end() ? nullptr : &found->second;
}

const Sps* Parser::sps_of(const Pps& pps) const {
  const auto found = sps_.find(pps.pps_seq_parameter_set_id);
  return found == sps_.end() ? nullptr : &found->second;
}

}  // namespace tavrel::video::hevc

#include <cstdint>
#include <format>

#include "playback/video/hevc_syntax.hpp"
#include "playback/video/hevc_syntax_reader.hpp"

// The slice segment header, read against the parameter sets the parser holds.
namespace tavrel::video::hevc {

namespace {

using detail::at;
using detail::Syntax;

uint32_t ceil_log2(uint64_t value) {
  uint32_t bits = 0;
  while ((uint64_t{1} << bits) < value) ++bits;
  return bits;
}

void long_term_pictures(Syntax& s, const Sps& sps, SliceHeader& slice) {
  uint32_t from_sps = 0;
  if (!sps.lt_ref_pic_poc_lsb_sps.empty()) {
    from_sps = s.ue("num_long_term_sps", static_cast<uint32_t>(sps.lt_ref_pic_poc_lsb_sps.size()));
  }
  const uint32_t own = s.ue("num_long_term_pics", kMaxDpbSize - from_sps);
  for (uint32_t i = 0; i < from_sps + own && s.ok(); ++i) {
    LongTermEntry entry;
    if (i < from_sps) {
      const auto count = sps.lt_ref_pic_poc_lsb_sps.size();
      const uint32_t index = count > 1 ? s.u(at("lt_idx_sps", i), ceil_log2(count)) : 0;
      if (index >= count) return s.fail("lt_idx_sps names a long-term picture the SPS lacks");
      entry.poc_lsb_lt = sps.lt_ref_pic_poc_lsb_sps[index];
      entry.used_by_curr_pic_lt = sps.used_by_curr_pic_lt_sps_flag[index];
    } else {
      entry.poc_lsb_lt = s.u(at("poc_lsb_lt", i), sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
      entry.used_by_curr_pic_lt = s.flag(at("used_by_curr_pic_lt_flag", i));
    }
    entry.delta_poc_msb_present_flag = s.flag(at("delta_poc_msb_present_flag", i));
    uint32_t cycle = 0;
    if (entry.delta_poc_msb_present_flag) cycle = s.ue(at("delta_poc_msb_cycle_lt", i), 1u << 24);
    // Equation 7-52: the cycles add up within each of the two groups.
    const bool group_start = i == 0 || i == from_sps;
    entry.delta_poc_msb_cycle_lt = cycle + (group_start ? 0 : slice.long_term.back().delta_poc_msb_cycle_lt);
    slice.long_term.push_back(entry);
  }
}

}  // namespace

// The header up to slice_temporal_mvp_enabled_flag: what describes the picture and its references. The rest of the
// header is the accelerator's to read.
std::expected<SliceHeader, std::string> Parser::parse_slice_header(ByteView unit, const SyntaxTrace& trace) const {
  const auto rbsp_or = detail::payload(unit);
  if (!rbsp_or) return std::unexpected(rbsp_or.error());
  Syntax s(*rbsp_or, trace);
  SliceHeader slice;
  slice.nal_unit_type = (unit[0] >> 1) & 0x3F;
  if (slice.nal_unit_type >= 32) return std::unexpected("not a slice segment");
  slice.first_slice_segment_in_pic_flag = s.flag("first_slice_segment_in_pic_flag");
  if (slice.irap()) s.flag("no_output_of_prior_pics_flag");
  slice.slice_pic_parameter_set_id = s.ue("slice_pic_parameter_set_id", 63);
  const Pps* pps = this->pps(slice.slice_pic_parameter_set_id);
  const Sps* sps = pps ? sps_of(*pps) : nullptr;
  if (!s.ok()) return std::unexpected(*s.error());
  if (!sps) return std::unexpected(std::format("no parameter sets for PPS {}", slice.slice_pic_parameter_set_id));
  if (!slice.first_slice_segment_in_pic_flag) {
    if (pps->dependent_slice_segments_enabled_flag)
      slice.dependent_slice_segment_flag = s.flag("dependent_slice_segment_flag");
    const uint32_t ctb_log2 =
        sps->log2_min_luma_coding_block_size_minus3 + 3 + sps->log2_diff_max_min_luma_coding_block_size;
    const uint64_t ctb = uint64_t{1} << ctb_log2;
    const uint64_t ctbs = ((sps->pic_width_in_luma_samples + ctb - 1) >> ctb_log2) *
                          ((sps->pic_height_in_luma_samples + ctb - 1) >> ctb_log2);
    slice.slice_segment_address = s.u("slice_segment_address", ceil_log2(ctbs));
    if (slice.slice_segment_address >= ctbs) s.fail("slice_segment_address is past the picture");
  }
  if (!slice.dependent_slice_segment_flag) {
    for (uint32_t i = 0; i < pps->num_extra_slice_header_bits; ++i) s.flag(at("slice_reserved_flag", i));
    slice.slice_type = s.ue("slice_type", 2);
    if (pps->output_flag_present_flag) s.flag("pic_output_flag");
    if (sps->separate_colour_plane_flag) s.u("colour_plane_id", 2);
    if (!slice.idr()) {
      slice.slice_pic_order_cnt_lsb = s.u("slice_pic_order_cnt_lsb", sps->log2_max_pic_order_cnt_lsb_minus4 + 4);
      slice.short_term_ref_pic_set_sps_flag = s.flag("short_term_ref_pic_set_sps_flag");
      const auto sets = static_cast<uint32_t>(sps->short_term_sets.size());
      if (!slice.short_term_ref_pic_set_sps_flag) {
        const uint64_t before = s.position();
        slice.short_term_set = detail::st_ref_pic_set(s, sets, sps->short_term_sets, true);
        slice.short_term_set_bits = static_cast<uint32_t>(s.position() - before);
      } else if (sets > 1) {
        slice.short_term_ref_pic_set_idx = s.u("short_term_ref_pic_set_idx", ceil_log2(sets));
      }
      if (slice.short_term_ref_pic_set_sps_flag && slice.short_term_ref_pic_set_idx >= sets) {
        s.fail("a slice names a short-term set the SPS lacks");
      }
      if (sps->long_term_ref_pics_present_flag) long_term_pictures(s, *sps, slice);
      if (sps->sps_temporal_mvp_enabled_flag)
        slice.slice_temporal_mvp_enabled_flag = s.flag("slice_temporal_mvp_enabled_flag");
    }
  }
  if (s.error()) return std::unexpected(*s.error());
  return slice;
}

}  // namespace tavrel::video::hevc

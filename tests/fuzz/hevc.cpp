// HEVC parameter sets and slice segment headers, read as the 4:4:4 decoder reads a packet, and what it derives from
// them for the accelerator.
#include "fuzz/fuzz_target.hpp"
#include "playback/video/annex_b.hpp"
#include "playback/video/dxva_hevc_syntax.hpp"
#include "playback/video/hevc_syntax.hpp"

TAVREL_FUZZ_TARGET(hevc) {
  using namespace tavrel::video;
  hevc::Parser parser;
  for (tavrel::ByteView unit : annexb::split_nal_units(input)) {
    if (unit.size() < 2) continue;
    const uint8_t type = (unit[0] >> 1) & 0x3F;
    if (type == 32) {
      (void)parser.parse_vps(unit);
    } else if (type == 33) {
      (void)parser.parse_sps(unit);
    } else if (type == 34) {
      (void)parser.parse_pps(unit);
    } else if (type < 32) {
      auto slice = parser.parse_slice_header(unit);
      if (!slice) continue;
      const hevc::Pps* pps = parser.pps(slice->slice_pic_parameter_set_id);
      FUZZ_CHECK(pps != nullptr);
      const hevc::Sps* sps = parser.sps_of(*pps);
      FUZZ_CHECK(sps != nullptr);
      (void)dxva::stream_format(*sps);
      (void)dxva::slice_rps_pocs(*sps, *slice, static_cast<int32_t>(slice->slice_pic_order_cnt_lsb));
      (void)dxva::long_term_entries(*slice);
    }
  }
}

// An H.264 or HEVC packet in Annex B form, as the host sends it: its units, the colour its SPS states, and the
// HDR10 metadata of an HEVC SEI or of an AV1 temporal unit.
#include "playback/video/annex_b.hpp"

#include "fuzz/fuzz_target.hpp"
#include "playback/video/hdr10_metadata.hpp"

TAVREL_FUZZ_TARGET(annex_b) {
  using namespace tavrel::video;
  const auto units = annexb::split_nal_units(input);
  for (tavrel::ByteView unit : units) {
    FUZZ_CHECK(unit.data() >= input.data() && unit.data() + unit.size() <= input.data() + input.size());
    FUZZ_CHECK(annexb::unescape_rbsp(unit).size() <= unit.size());
    (void)annexb::h264_sps_colour(unit);
    (void)annexb::hevc_sps_colour(unit);
    (void)annexb::hevc_sps_chroma_format(unit);
  }
  (void)annexb::h264_stream_colour(input);
  (void)annexb::hevc_stream_colour(input);
  (void)annexb::hevc_chroma_444(input);
  (void)annexb::hevc_is_main10(units);
  const auto sets = annexb::hevc_parameter_sets(units);
  for (const auto& set : {sets.vps, sets.sps, sets.pps}) {
    if (set) FUZZ_CHECK(set->data() >= input.data() && set->data() + set->size() <= input.data() + input.size());
  }
  (void)hevc_hdr10_metadata(input);
  (void)av1_hdr10_metadata(input);
}

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "playback/video/annex_b.hpp"
#include "playback/video/hevc_syntax.hpp"
#include "unit/playback/video/fixture_streams.hpp"

namespace tavrel::video::hevc {
namespace {

using Fields = std::vector<std::pair<std::string, int64_t>>;

struct TraceBlock {
  std::string heading;
  Fields fields;
};

// ffmpeg's trace of the stream's packets (the extradata before them repeats the first parameter sets): a heading
// per NAL unit, then "name value" per syntax element.
std::vector<TraceBlock> trace_blocks(ByteView text) {
  std::vector<TraceBlock> blocks;
  std::istringstream lines{std::string(text_of(text))};
  bool in_packets = false;
  for (std::string line; std::getline(lines, line);) {
    const size_t blank = line.rfind(' ');
    const bool field =
        blank != std::string::npos && line.find_first_not_of("-0123456789", blank + 1) == std::string::npos;
    if (line.starts_with("Packet:")) {
      in_packets = true;
    } else if (!in_packets) {
      continue;
    } else if (!field) {
      blocks.push_back({line, {}});
    } else if (!blocks.empty()) {
      blocks.back().fields.emplace_back(line.substr(0, blank), std::stoll(line.substr(blank + 1)));
    }
  }
  return blocks;
}

std::set<std::string> names_of(const Fields& fields) {
  std::set<std::string> names;
  for (const auto& [name, value] : fields) names.insert(name);
  return names;
}

Fields only(const Fields& fields, const std::set<std::string>& names) {
  Fields kept;
  for (const auto& field : fields) {
    if (names.contains(field.first)) kept.push_back(field);
  }
  return kept;
}

// Every element the parser reads has ffmpeg's name and value, in ffmpeg's order.
void check_against_trace(ByteView stream, ByteView trace_text) {
  const auto blocks = trace_blocks(trace_text);
  Parser parser;
  size_t next = 0, slices = 0, compared = 0;
  for (ByteView unit : annexb::split_nal_units(stream)) {
    const uint8_t type = (unit[0] >> 1) & 0x3F;
    ASSERT_LT(next, blocks.size());
    const TraceBlock& block = blocks[next++];
    Fields ours;
    const SyntaxTrace trace = [&](std::string_view name, int64_t value) { ours.emplace_back(name, value); };
    std::expected<void, std::string> parsed;
    if (type == 32) parsed = parser.parse_vps(unit, trace);
    if (type == 33) parsed = parser.parse_sps(unit, trace);
    if (type == 34) parsed = parser.parse_pps(unit, trace);
    if (type < 32) {
      const auto slice = parser.parse_slice_header(unit, trace);
      parsed = slice ? std::expected<void, std::string>() : std::unexpected(slice.error());
      ++slices;
    }
    ASSERT_TRUE(parsed) << block.heading << ": " << parsed.error();
    const auto theirs = names_of(block.fields);
    std::set<std::string> unknown;
    for (const auto& [name, value] : ours) {
      if (!theirs.contains(name)) unknown.insert(name);
    }
    EXPECT_TRUE(unknown.empty()) << block.heading << " has no " << *unknown.begin();
    EXPECT_EQ(only(ours, theirs), only(block.fields, names_of(ours))) << block.heading << " #" << next;
    compared += ours.size();
  }
  EXPECT_EQ(slices, 16U);  // eight pictures of two slices
  EXPECT_GT(compared, 300U);
}

TEST(HevcSyntax, ReadsEveryElementAsFfmpegDoes) {
  check_against_trace(fixtures::fixture_hevc444_8_265_bytes(), fixtures::fixture_hevc444_8_trace_bytes());
  check_against_trace(fixtures::fixture_hevc444_10_265_bytes(), fixtures::fixture_hevc444_10_trace_bytes());
}

// Writes syntax elements as a NAL unit: the two header bytes, then the RBSP with its stop bit. No emulation
// prevention is needed for the small values written here.
class UnitWriter {
 public:
  explicit UnitWriter(uint8_t type) : bytes_{uint8_t(type << 1), 1} {}
  UnitWriter& u(uint32_t bits, uint64_t value) {
    for (uint32_t i = bits; i-- > 0;) bit(i < 64 ? (value >> i) & 1 : 0);
    return *this;
  }
  UnitWriter& ue(uint64_t value) {
    const uint32_t length = std::bit_width(value + 1);
    return u(length - 1, 0).u(length, value + 1);
  }
  Bytes finish() {
    bit(1);
    while (used_ % 8) bit(0);
    return bytes_;
  }

 private:
  void bit(uint32_t value) {
    if (used_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= uint8_t(value << (7 - used_ % 8));
    ++used_;
  }
  Bytes bytes_;
  uint32_t used_ = 0;
};

// An SPS of a 64x64 4:4:4 stream with two short-term sets, the second predicted from the first.
Bytes sps_with_sets(uint64_t set_count) {
  UnitWriter w(33);
  w.u(4, 0).u(3, 0).u(1, 1).u(88, 0).u(8, 93);  // ids, sub-layers, profile, tier and level
  w.ue(0).ue(3).u(1, 0).ue(64).ue(64).u(1, 0).ue(0).ue(0).ue(4);
  w.u(1, 1).ue(4).ue(0).ue(0);                                            // one sub-layer's ordering
  w.ue(0).ue(1).ue(0).ue(1).ue(0).ue(0).u(1, 0).u(1, 0).u(1, 0).u(1, 0);  // block sizes and tools
  w.ue(set_count);
  w.ue(2).ue(1).ue(0).u(1, 1).ue(1).u(1, 1).ue(1).u(1, 1);  // {-1, -3} before, {+2} after, all used
  w.u(1, 1).u(1, 1).ue(0);                                  // predicted from it with deltaRps -1
  for (int j = 0; j < 4; ++j) w.u(1, 1);
  w.u(1, 0).u(1, 0).u(1, 0).u(1, 0).u(1, 0);  // no long-term, TMVP, smoothing, VUI, extension
  return w.finish();
}

TEST(HevcSyntax, DerivesAPredictedShortTermSet) {
  Parser parser;
  ASSERT_TRUE(parser.parse_sps(sps_with_sets(2)));
  const Sps* sps = parser.sps(0);
  ASSERT_TRUE(sps);
  ASSERT_EQ(sps->short_term_sets.size(), 2U);
  const ShortTermRps& predicted = sps->short_term_sets[1];
  EXPECT_TRUE(predicted.inter_ref_pic_set_prediction_flag);
  ASSERT_EQ(predicted.num_negative_pics, 3U);
  ASSERT_EQ(predicted.num_positive_pics, 1U);
  EXPECT_EQ(std::vector(predicted.delta_poc_s0.begin(), predicted.delta_poc_s0.begin() + 3),
            (std::vector<int32_t>{-1, -2, -4}));
  EXPECT_EQ(predicted.delta_poc_s1[0], 1);
  EXPECT_EQ(predicted.num_delta_pocs(), 4U);
}

TEST(HevcSyntax, RefusesCountsPastTheStandardsLimits) {
  Parser parser;
  const auto too_many_sets = parser.parse_sps(sps_with_sets(65));
  ASSERT_FALSE(too_many_sets);
  EXPECT_EQ(too_many_sets.error(), "num_short_term_ref_pic_sets is 65, over its limit of 64");
  const auto pps = parser.parse_pps(UnitWriter(34).ue(64).finish());
  ASSERT_FALSE(pps);
  EXPECT_EQ(pps.error(), "pps_pic_parameter_set_id is 64, over its limit of 63");
  // Eight sub-layers, one past the arrays that the per-layer ordering fills in.
  const auto too_many_layers = parser.parse_sps(UnitWriter(33).u(4, 0).u(3, 7).u(1, 1).u(96, 0).finish());
  ASSERT_FALSE(too_many_layers);
  EXPECT_EQ(too_many_layers.error(), "sps_max_sub_layers_minus1 is over 6");
  // A unit cut short, and a slice whose sets never came.
  const Bytes whole = sps_with_sets(2);
  EXPECT_FALSE(parser.parse_sps(ByteView(whole).first(12)));
  EXPECT_EQ(parser.parse_slice_header(UnitWriter(1).u(1, 1).ue(5).finish()).error(), "no parameter sets for PPS 5");
}

}  // namespace
}  // namespace tavrel::video::hevc

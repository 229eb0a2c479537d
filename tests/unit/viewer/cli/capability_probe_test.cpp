#include <gtest/gtest.h>

#include "viewer/cli/capability_probe.hpp"

namespace tavrel::cli {
namespace {

using settings::capabilities::Row;
using settings::capabilities::Verdict;

// A computer with one discrete GPU, an HDR display and an SDR one, and nothing decoding 4:4:4.
ProbeFacts sample_facts() {
  ProbeFacts facts;
  facts.adapters = {{"Radeon RX", 8192}, {"Tiny GPU", 0}};
  facts.drawing = "Radeon RX (Direct3D 11)";
  facts.ten_bit_surface = true;
  facts.codecs = {{VideoCodec::H264, CodecTier::Hardware}, {VideoCodec::Vp8, CodecTier::Software}};
  facts.hevc_p010 = fail("no hardware HEVC decoder on this machine");
  facts.decoder_outputs = {{"H.264", std::vector<std::string>{"IYUV (8-bit 4:2:0)", "NV12 (8-bit 4:2:0)"}},
                           {"HEVC", std::vector<std::string>{}},
                           {"HEVC Main 10", fail("no hardware HEVC decoder on this machine")}};
  facts.nvdec = std::unexpected("nvcuda.dll is not loadable (is the NVIDIA driver installed?): LoadLibraryExW failed");
  facts.d3d11_video = {{"Radeon RX", video::Hevc444Decoder{"Radeon RX", true}},
                       {"Tiny GPU", std::unexpected("no HEVC 4:4:4 decode")}};
  facts.session_444 = video::Hevc444Decoder{"Radeon RX", false};
  facts.displays = {{"DISPLAY1", true, 799.6, true},
                    {"DISPLAY2", false, 270, true},
                    {"DISPLAY3", false, 0, false},
                    {"DISPLAY4", false, 0, std::nullopt}};
  facts.hdr = true;
  return facts;
}

TEST(CapabilityReport, HasFiveSectionsInOrderWithTheirRows) {
  const auto report = capability_report(sample_facts(), "1.2.3");
  ASSERT_EQ(report.sections.size(), 5U);
  const std::vector<std::vector<Row>> expected = {
      {{"GPU 1", "Radeon RX, 8192 MB of its own memory", Verdict::Info},
       {"GPU 2", "Tiny GPU", Verdict::Info},
       {"Draws the picture with", "Radeon RX (Direct3D 11)", Verdict::Info},
       {"Can show a 10-bit picture", "yes", Verdict::Yes}},
      {{"H.264", "decodes on the GPU", Verdict::Yes},
       {"VP8", "decodes on the CPU", Verdict::Yes},
       {"HEVC 10-bit", "no: no hardware HEVC decoder on this machine", Verdict::No},
       {"H.264 pictures from Media Foundation", "IYUV (8-bit 4:2:0), NV12 (8-bit 4:2:0)", Verdict::Info},
       {"HEVC pictures from Media Foundation", "no: the decoder offers none", Verdict::No},
       {"HEVC Main 10 pictures from Media Foundation", "no: no hardware HEVC decoder on this machine", Verdict::No}},
      {{"NVIDIA decoder (NVDEC)",
        "no: nvcuda.dll is not loadable (is the NVIDIA driver installed?): LoadLibraryExW failed", Verdict::No},
       {"Radeon RX, own decoder (D3D11 video)", "8 and 10 bits (SDR and HDR10)", Verdict::Yes},
       {"Tiny GPU, own decoder (D3D11 video)", "no: no HEVC 4:4:4 decode", Verdict::No},
       {"A session asks for 4:4:4",
        "when 4:4:4 Colour is on: decoded on Radeon RX (not with HDR10, which needs 10 bits)", Verdict::Yes}},
      {{"DISPLAY1", "HDR is on, peak 800 nits", Verdict::Yes},
       {"DISPLAY2", "SDR now; this display can do HDR (Windows Settings > Display > Use HDR)", Verdict::No},
       {"DISPLAY3", "SDR; this display cannot do HDR", Verdict::No},
       {"DISPLAY4", "SDR; Windows does not say whether it could do HDR", Verdict::No}},
      {{"4:4:4 Colour", "not set (off)", Verdict::Info},
       {"HDR10 Colour", "on", Verdict::Info},
       {"10-bit Colour", "not set (off)", Verdict::Info}},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& rows = report.sections[i].rows;
    ASSERT_EQ(rows.size(), expected[i].size()) << report.sections[i].title;
    for (size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(rows[r].name, expected[i][r].name);
      EXPECT_EQ(rows[r].value, expected[i][r].value);
      EXPECT_EQ(rows[r].verdict, expected[i][r].verdict) << rows[r].name;
    }
  }
}

TEST(CapabilityReport, AComputerWithNothingStillGetsEverySection) {
  ProbeFacts facts;
  facts.nvdec = std::unexpected("no driver");
  facts.session_444 = std::unexpected("NVDEC: no driver; D3D11 video: no graphics adapter");
  facts.hevc_p010 = false;
  const auto report = capability_report(facts, "dev");
  ASSERT_EQ(report.sections.size(), 5U);
  EXPECT_EQ(report.sections[0].rows.front().name, "Draws the picture with");
  EXPECT_EQ(report.sections[0].rows.front().value, "no GPU could be opened");
  EXPECT_EQ(report.sections[1].rows.back().value, "no: the HEVC decoder offers no 10-bit output");
  EXPECT_EQ(report.sections[2].rows.back().value, "never: the host sends 4:2:0");
  ASSERT_EQ(report.sections[3].rows.size(), 1U);
  EXPECT_EQ(report.sections[3].rows[0].name, "Displays");
  EXPECT_EQ(report.sections[3].rows[0].value, "none could be read");
  EXPECT_EQ(report.sections[4].rows[1].value, "not set (asked only for an HDR display)");
}

TEST(CapabilityReport, TextMarksEachVerdictInSixCharacters) {
  ProbeFacts facts = sample_facts();
  const std::string text = report_text(capability_report(facts, "1.2.3"));
  EXPECT_TRUE(text.starts_with("Tavrel session client: 1.2.3\n\nGraphics\n        GPU 1: Radeon RX, 8192 MB"));
  EXPECT_NE(text.find("\n  [yes] Can show a 10-bit picture: yes\n"), std::string::npos);
  EXPECT_NE(text.find("\n  [no]  HEVC 10-bit: no: "), std::string::npos);
  EXPECT_TRUE(text.ends_with("        10-bit Colour: not set (off)\n"));
}

TEST(CapabilityReport, JsonReadsBackAsTheSameReport) {
  const auto report = capability_report(sample_facts(), "1.2.3");
  const auto back = settings::capabilities::Report::from_json(report.to_json());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->to_json(), report.to_json());
  EXPECT_NE(report.to_json().find(R"("verdict":"yes")"), std::string::npos);
}

}  // namespace
}  // namespace tavrel::cli

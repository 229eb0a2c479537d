#include <gtest/gtest.h>

#include "playback/video/hevc_444_support.hpp"

namespace tavrel::video {
namespace {

// Probes that count their runs, so that the test sees which ones the answer needed.
struct Probes {
  Hevc444Check nvdec, dxva;
  int nvdec_runs = 0, dxva_runs = 0;

  Hevc444Check answer(bool forced) {
    return choose_hevc_444_support(
        forced, [&]() -> const Hevc444Check& { return ++nvdec_runs, nvdec; },
        [&]() -> const Hevc444Check& { return ++dxva_runs, dxva; });
  }
};

TEST(Hevc444Support, PrefersNvidiaUnlessForcedAndNamesBothFailures) {
  const Hevc444Decoder gpu{"GeForce", true}, own{"Radeon", false};
  struct Case {
    Hevc444Check nvdec, dxva;
    bool forced;
    Hevc444Check expected;
    int nvdec_runs, dxva_runs;
  };
  const Case cases[] = {
      {gpu, own, false, gpu, 1, 0},
      {gpu, own, true, own, 0, 1},
      {std::unexpected("no driver"), own, false, own, 1, 1},
      {std::unexpected("no driver"), std::unexpected("no adapter"), false,
       std::unexpected("NVDEC: no driver; D3D11 video: no adapter"), 1, 1},
      {gpu, std::unexpected("no adapter"), true, std::unexpected("no adapter"), 0, 1},
  };
  for (const Case& c : cases) {
    Probes probes{c.nvdec, c.dxva};
    EXPECT_EQ(probes.answer(c.forced), c.expected);
    EXPECT_EQ(probes.nvdec_runs, c.nvdec_runs);
    EXPECT_EQ(probes.dxva_runs, c.dxva_runs);
  }
}

TEST(Hevc444Support, ForcingTakesOnlyTheWordDxva) {
  const std::pair<const char*, bool> values[] = {{"dxva", true},   {" DXVA ", true}, {"DxVa", true},
                                                 {"dxva2", false}, {"nvdec", false}, {"", false}};
  for (const auto& [value, forced] : values) {
    const auto settings = env::Settings::of({{"TAVREL_CLIENT_444_DECODER", value}});
    EXPECT_EQ(DecodeSettings::of(settings).dxva_forced, forced) << value;
  }
  EXPECT_FALSE(DecodeSettings::of(env::Settings::of({})).dxva_forced);
}

// Each setting as its reader always took it: TAVREL_ZEROCOPY's three words byte for byte, the force switch by its
// presence alone, and an adapter filter of blanks as none.
TEST(DecodeSettings, ReadsEachSettingAsBefore) {
  struct Row {
    std::string_view name, value;
    DecodeSettings expected;
  };
  const Row rows[] = {
      {"TAVREL_ZEROCOPY", "0", {.zero_copy_off = true}},
      {"TAVREL_ZEROCOPY", "no", {.zero_copy_off = true}},
      {"TAVREL_ZEROCOPY", "false", {.zero_copy_off = true}},
      {"TAVREL_ZEROCOPY", "off", {}},
      {"TAVREL_ZEROCOPY", " 0", {}},
      {"TAVREL_ZEROCOPY", "No", {}},
      {"TAVREL_H264_FORCE_SOFTWARE", "0", {.h264_force_software = true}},
      {"TAVREL_H264_FORCE_SOFTWARE", "", {.h264_force_software = true}},
      {"TAVREL_DXVA_ADAPTER", " Intel ", {.dxva_adapter = " Intel "}},
      {"TAVREL_DXVA_ADAPTER", "  ", {}},
  };
  for (const Row& row : rows) {
    const DecodeSettings read = DecodeSettings::of(env::Settings::of({{row.name, row.value}}));
    EXPECT_EQ(read.zero_copy_off, row.expected.zero_copy_off) << row.name << "=" << row.value;
    EXPECT_EQ(read.h264_force_software, row.expected.h264_force_software) << row.name << "=" << row.value;
    EXPECT_EQ(read.dxva_adapter, row.expected.dxva_adapter) << row.name << "=" << row.value;
    EXPECT_FALSE(read.keep_in_memory);
  }
}

}  // namespace
}  // namespace tavrel::video

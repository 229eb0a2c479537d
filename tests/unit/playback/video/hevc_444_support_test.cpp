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
  EXPECT_FALSE(dxva_forced(std::nullopt));
  for (const auto& [value, forced] : values) {
    EXPECT_EQ(dxva_forced(std::string(value)), forced) << value;
  }
}

}  // namespace
}  // namespace tavrel::video

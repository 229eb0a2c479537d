#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "playback/present/colour_shaders.hpp"

namespace tavrel::present {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr std::string_view kPlainEnding = "    return out_colour;\n}\n";

VideoPlan plan(Matrix matrix, bool full_range, uint8_t bits, Transfer transfer = Transfer::Sdr,
               SurfaceEncoding encoding = SurfaceEncoding::sdr()) {
  return {.matrix = matrix, .full_range = full_range, .bits = bits, .transfer = transfer, .encoding = encoding};
}

TEST(YuvShader, TheShippedShaderServesBt709LimitedSdrAtEitherDepth) {
  const std::string expected = std::string(shipped_yuv_shader()) + std::string(kPlainEnding);
  EXPECT_EQ(yuv_shader_source(plan(Matrix::Bt709, false, 8), SurfaceFormat::Rgb10a2Unorm), expected);
  EXPECT_EQ(yuv_shader_source(plan(Matrix::Bt709, false, 10), SurfaceFormat::Bgra8Unorm), expected);
  // An sRGB surface encodes on store, so the gamma-encoded result is decoded first.
  EXPECT_THAT(yuv_shader_source(plan(Matrix::Bt709, false, 8), SurfaceFormat::Bgra8UnormSrgb),
              EndsWith("    return float4(out_colour.rgb <= 0.04045 ? lo : hi, out_colour.a);\n}\n"));
}

TEST(YuvShader, NormalisationFollowsDepthAndRange) {
  struct Case {
    uint8_t bits;
    bool full_range;
    std::string_view luma, chroma;
  };
  // BT.2020 throughout: BT.709 limited would take the shipped shader.
  for (const Case& c : {
           Case{8, true, "(y * 255.0000000 - 0.0000000) / 255.0000000",
                "(uv.r * 255.0000000 - 128.0000000) / 255.0000000"},
           Case{10, false, "(y * 1023.9843750 - 64.0000000) / 876.0000000",
                "(uv.r * 1023.9843750 - 512.0000000) / 896.0000000"},
           Case{10, true, "(y * 1023.9843750 - 0.0000000) / 1023.0000000",
                "(uv.g * 1023.9843750 - 512.0000000) / 1023.0000000"},
       }) {
    const std::string text = yuv_shader_source(plan(Matrix::Bt2020, c.full_range, c.bits), SurfaceFormat::Bgra8Unorm);
    EXPECT_THAT(text, StartsWith(std::string(function_prelude())));
    EXPECT_THAT(text, HasSubstr(c.luma));
    EXPECT_THAT(text, HasSubstr(c.chroma));
    EXPECT_THAT(text, Not(HasSubstr("BT.709 limited range")));  // the shipped block is replaced
  }
  // The 8-bit limited table, reached through a matrix that is not the shipped one.
  EXPECT_THAT(yuv_shader_source(plan(Matrix::Bt601, false, 8), SurfaceFormat::Bgra8Unorm),
              HasSubstr("float yy = (y * 255.0000000 - 16.0000000) / 219.0000000;\n"
                        "    float pb = (uv.r * 255.0000000 - 128.0000000) / 224.0000000;"));
}

TEST(YuvShader, MatrixCoefficients) {
  struct Case {
    Matrix matrix;
    std::string_view line;
  };
  for (const Case& c : {
           Case{Matrix::Bt601, "yy + 1.4020000 * pr, yy - 0.3441363 * pb - 0.7141363 * pr, yy + 1.7720000 * pb"},
           Case{Matrix::Bt709, "yy + 1.5748000 * pr, yy - 0.1873243 * pb - 0.4681243 * pr, yy + 1.8556000 * pb"},
           Case{Matrix::Bt2020, "yy + 1.4746000 * pr, yy - 0.1645531 * pb - 0.5713531 * pr, yy + 1.8814000 * pb"},
       }) {
    EXPECT_THAT(yuv_shader_source(plan(c.matrix, true, 8), SurfaceFormat::Bgra8Unorm), HasSubstr(c.line));
  }
}

TEST(YuvShader, EndingsByStreamAndSurface) {
  const auto pq = SurfaceEncoding::pq(203);
  EXPECT_THAT(yuv_shader_source(plan(Matrix::Bt2020, false, 10, Transfer::Pq, pq), SurfaceFormat::Rgb10a2Unorm),
              EndsWith("    return float4(rgb, 1.0);\n}\n"));
  EXPECT_THAT(yuv_shader_source(plan(Matrix::Bt2020, false, 10, Transfer::Pq), SurfaceFormat::Bgra8UnormSrgb),
              EndsWith("    float4 out_colour = float4(pq_to_sdr_linear(rgb), 1.0);\n" + std::string(kPlainEnding)));
  EXPECT_THAT(yuv_shader_source(plan(Matrix::Bt2020, false, 10, Transfer::Pq), SurfaceFormat::Rgb10a2Unorm),
              HasSubstr("pq_to_sdr_linear(rgb), 1.0);\n    float3 lo = out_colour.rgb * 12.92;"));
  EXPECT_THAT(yuv_shader_source(plan(Matrix::Bt709, false, 8, Transfer::Sdr, pq), SurfaceFormat::Rgb10a2Unorm),
              EndsWith("    float3 nits = bt709_to_bt2020(srgb_to_linear(rgb)) * 203.0000000;\n"
                       "    return float4(pq_oetf(nits / 10000.0), 1.0);\n}\n"));
}

TEST(FinishFragmentShader, AddsTheSurfacesEncoding) {
  constexpr std::string_view body =
      "float4 fs(V input) : SV_Target {\n    float4 out_colour = t.Sample(s, input.uv);\n";
  EXPECT_EQ(finish_fragment_shader(body, SurfaceFormat::Bgra8UnormSrgb, {}),
            std::string(body) + std::string(kPlainEnding));
  EXPECT_THAT(finish_fragment_shader(body, SurfaceFormat::Bgra8Unorm, {}),
              EndsWith("return float4(out_colour.rgb <= 0.0031308 ? lo : hi, out_colour.a);\n}\n"));
  const std::string pq = finish_fragment_shader(body, SurfaceFormat::Rgb10a2Unorm, SurfaceEncoding::pq(250.5f));
  EXPECT_THAT(pq, StartsWith(std::string(function_prelude()) + std::string(body)));
  EXPECT_THAT(pq, EndsWith("    float3 nits = bt709_to_bt2020(out_colour.rgb) * 250.5000000;\n"
                           "    return float4(pq_oetf(nits / 10000.0), out_colour.a);\n}\n"));
}

}  // namespace
}  // namespace tavrel::present

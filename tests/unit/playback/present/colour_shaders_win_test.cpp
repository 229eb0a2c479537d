#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "playback/present/colour_shaders.hpp"
#include "playback/present/full_screen_vertex_stage.hpp"
#include "playback/present/shader_compiler_win.hpp"

// The colour functions drawn on the GPU into a float target and read back, against values that a Python script
// (fixtures/colour_reference.py) derives from ST 2084's constants and the two sets of primaries.
namespace tavrel::present {
namespace {

extern "C" const unsigned char fixture_colour_reference_txt[];
extern "C" const unsigned char fixture_colour_reference_txt_end[];

constexpr UINT kSamples = 64;

// Row r of the target holds function r of x = column / 63, for the grey x, or the colour (x, 0.5, 1 - x).
constexpr std::string_view kFunctions[] = {"pq_eotf", "pq_oetf", "bt2020_to_bt709", "pq_to_sdr_linear"};

constexpr std::string_view kDrawing = R"(
float4 fs_main(float4 position : SV_Position) : SV_Target {
    float x = (position.x - 0.5) / 63.0;
    float3 colour = float3(x, 0.5, 1.0 - x);
    uint row = (uint)position.y;
    if (row == 0) return float4(pq_eotf(float3(x, x, x)), 1.0);
    if (row == 1) return float4(pq_oetf(float3(x, x, x)), 1.0);
    if (row == 2) return float4(bt2020_to_bt709(colour), 1.0);
    return float4(pq_to_sdr_linear(colour), 1.0);
}
)";

using Reference = std::map<std::pair<std::string, int>, std::vector<double>>;

Reference reference() {
  std::istringstream lines(std::string(reinterpret_cast<const char*>(fixture_colour_reference_txt),
                                       fixture_colour_reference_txt_end - fixture_colour_reference_txt));
  Reference values;
  int column = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string function;
    double x = 0;
    fields >> function >> x;
    column = static_cast<int>(std::lround(x * (kSamples - 1)));
    auto& value = values[{function, column}];
    for (double v = 0; fields >> v;) value.push_back(v);
  }
  return values;
}

struct Drawn {
  std::vector<float> pixels;  // RGBA per pixel, rows of kSamples
};

Drawn draw_functions() {
  win::ComPtr<ID3D11Device> device;
  win::ComPtr<ID3D11DeviceContext> context;
  const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
  HRESULT made = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &device,
                                   nullptr, &context);
  if (FAILED(made)) {
    made = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &device, nullptr,
                             &context);
  }
  EXPECT_EQ(made, S_OK);
  const std::string text =
      std::string(function_prelude()) + std::string(kFullScreenVertexStage) + std::string(kDrawing);
  auto shader = compile_shader(device.Get(), text, "colour functions", "vs_main", "fs_main");
  EXPECT_TRUE(shader) << shader.error().chain();
  if (!shader) return {};

  const UINT rows = std::size(kFunctions);
  D3D11_TEXTURE2D_DESC desc{
      kSamples, rows, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET,
      0,        0};
  win::ComPtr<ID3D11Texture2D> target, staging;
  EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, &target), S_OK);
  desc.Usage = D3D11_USAGE_STAGING;
  desc.BindFlags = 0;
  desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, &staging), S_OK);
  win::ComPtr<ID3D11RenderTargetView> view;
  EXPECT_EQ(device->CreateRenderTargetView(target.Get(), nullptr, &view), S_OK);

  const D3D11_VIEWPORT viewport{0, 0, float(kSamples), float(rows), 0, 1};
  context->OMSetRenderTargets(1, view.GetAddressOf(), nullptr);
  context->RSSetViewports(1, &viewport);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  context->VSSetShader(shader->vertex.Get(), nullptr, 0);
  context->PSSetShader(shader->pixel.Get(), nullptr, 0);
  context->Draw(3, 0);
  context->CopyResource(staging.Get(), target.Get());

  D3D11_MAPPED_SUBRESOURCE mapped{};
  EXPECT_EQ(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  Drawn drawn;
  for (UINT row = 0; row < rows; ++row) {
    const auto* line =
        reinterpret_cast<const float*>(static_cast<const uint8_t*>(mapped.pData) + row * mapped.RowPitch);
    drawn.pixels.insert(drawn.pixels.end(), line, line + 4 * kSamples);
  }
  context->Unmap(staging.Get(), 0);
  return drawn;
}

TEST(ColourShaders, DrawTheStandardsCurvesAndPrimaries) {
  const Reference expected = reference();
  ASSERT_EQ(expected.size(), std::size(kFunctions) * kSamples);
  const Drawn drawn = draw_functions();
  ASSERT_EQ(drawn.pixels.size(), std::size(kFunctions) * kSamples * 4);
  for (size_t row = 0; row < std::size(kFunctions); ++row) {
    for (int column = 0; column < int(kSamples); ++column) {
      const std::vector<double>& want = expected.at({std::string(kFunctions[row]), column});
      for (size_t channel = 0; channel < 3; ++channel) {
        const double value = want.size() == 1 ? want[0] : want[channel];
        const float got = drawn.pixels[(row * kSamples + size_t(column)) * 4 + channel];
        // Single precision through pow: a part in a thousand, or a hair near zero.
        EXPECT_NEAR(got, value, 1e-3 * std::abs(value) + 2e-5)
            << kFunctions[row] << " at x = " << column << "/63, channel " << channel;
      }
    }
  }
}

}  // namespace
}  // namespace tavrel::present

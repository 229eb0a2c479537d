#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "playback/present/chroma_merge_win.hpp"

namespace tavrel::present {
namespace {

using win::ComPtr;

ComPtr<ID3D11Texture2D> texture(ID3D11Device* device, DXGI_FORMAT format, UINT width, UINT height, UINT bind,
                                const void* bytes = nullptr, UINT pitch = 0) {
  const D3D11_TEXTURE2D_DESC desc{width, height, 1, 1, format, {1, 0}, D3D11_USAGE_DEFAULT, bind, 0, 0};
  const D3D11_SUBRESOURCE_DATA initial{bytes, pitch, 0};
  ComPtr<ID3D11Texture2D> made;
  EXPECT_EQ(device->CreateTexture2D(&desc, bytes ? &initial : nullptr, &made), S_OK);
  return made;
}

// Each pixel's Cb and Cr land side by side in the merged texture, unfiltered, at either depth.
TEST(ChromaMerge, PutsCbAndCrSideBySide) {
  ComPtr<ID3D11Device> device;
  ComPtr<ID3D11DeviceContext> context;
  const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
  ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &device,
                              nullptr, &context),
            S_OK);
  auto merge = ChromaMerge::create(device.Get());
  ASSERT_TRUE(merge) << merge.error().chain();

  constexpr UINT kWidth = 7, kHeight = 3;
  for (const bool wide : {false, true}) {
    const UINT sample = wide ? 2 : 1;
    std::vector<uint8_t> cb(kWidth * kHeight * sample), cr(cb.size());
    for (size_t i = 0; i < kWidth * kHeight; ++i) {
      const uint16_t u = static_cast<uint16_t>((i * 37) << 6), v = static_cast<uint16_t>((1000 - i * 11) << 6);
      if (wide) {
        std::memcpy(&cb[2 * i], &u, 2);
        std::memcpy(&cr[2 * i], &v, 2);
      } else {
        cb[i] = static_cast<uint8_t>(i * 9);
        cr[i] = static_cast<uint8_t>(255 - i * 5);
      }
    }
    const DXGI_FORMAT plane = wide ? DXGI_FORMAT_R16_UNORM : DXGI_FORMAT_R8_UNORM;
    const DXGI_FORMAT pair = wide ? DXGI_FORMAT_R16G16_UNORM : DXGI_FORMAT_R8G8_UNORM;
    auto cb_tex = texture(device.Get(), plane, kWidth, kHeight, D3D11_BIND_SHADER_RESOURCE, cb.data(), kWidth * sample);
    auto cr_tex = texture(device.Get(), plane, kWidth, kHeight, D3D11_BIND_SHADER_RESOURCE, cr.data(), kWidth * sample);
    auto merged = texture(device.Get(), pair, kWidth, kHeight, D3D11_BIND_RENDER_TARGET);
    ComPtr<ID3D11ShaderResourceView> cb_view, cr_view;
    ComPtr<ID3D11RenderTargetView> target;
    ASSERT_EQ(device->CreateShaderResourceView(cb_tex.Get(), nullptr, &cb_view), S_OK);
    ASSERT_EQ(device->CreateShaderResourceView(cr_tex.Get(), nullptr, &cr_view), S_OK);
    ASSERT_EQ(device->CreateRenderTargetView(merged.Get(), nullptr, &target), S_OK);
    merge->run(context.Get(), cb_view.Get(), cr_view.Get(), target.Get(), kWidth, kHeight);

    D3D11_TEXTURE2D_DESC desc{kWidth, kHeight, 1, 1, pair, {1, 0}, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0};
    ComPtr<ID3D11Texture2D> staging;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &staging), S_OK);
    context->CopyResource(staging.Get(), merged.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    for (UINT y = 0; y < kHeight; ++y) {
      const auto* row = static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch;
      for (UINT x = 0; x < kWidth; ++x) {
        const size_t i = y * kWidth + x;
        EXPECT_EQ(0, std::memcmp(row + x * 2 * sample, &cb[i * sample], sample)) << wide << " " << x << "," << y;
        EXPECT_EQ(0, std::memcmp(row + x * 2 * sample + sample, &cr[i * sample], sample))
            << wide << " " << x << "," << y;
      }
    }
    context->Unmap(staging.Get(), 0);
  }
}

}  // namespace
}  // namespace tavrel::present

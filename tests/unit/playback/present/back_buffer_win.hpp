#pragma once

#include <d3d11.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "common/win/com.hpp"

namespace tavrel::present::test {

// What a render target holds, row after row with no padding: a staging copy of it, mapped and read.
struct BackBuffer {
  UINT width = 0;
  UINT height = 0;
  size_t pixel_bytes = 0;
  std::vector<uint8_t> pixels;
};

inline std::optional<BackBuffer> read_back_buffer(ID3D11Device* device, ID3D11DeviceContext* context,
                                                  ID3D11RenderTargetView* target) {
  win::ComPtr<ID3D11Resource> resource;
  target->GetResource(&resource);
  win::ComPtr<ID3D11Texture2D> texture;
  if (FAILED(resource.As(&texture))) return std::nullopt;
  D3D11_TEXTURE2D_DESC description{};
  texture->GetDesc(&description);
  description.Usage = D3D11_USAGE_STAGING;
  description.BindFlags = description.MiscFlags = 0;
  description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  win::ComPtr<ID3D11Texture2D> staging;
  if (FAILED(device->CreateTexture2D(&description, nullptr, &staging))) return std::nullopt;
  context->CopyResource(staging.Get(), texture.Get());
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (FAILED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return std::nullopt;
  BackBuffer buffer{.width = description.Width,
                    .height = description.Height,
                    .pixel_bytes = description.Format == DXGI_FORMAT_R16G16B16A16_FLOAT ? size_t{8} : size_t{4}};
  const size_t row = buffer.width * buffer.pixel_bytes;
  for (UINT y = 0; y < buffer.height; ++y) {
    const auto* start = static_cast<const uint8_t*>(mapped.pData) + y * size_t{mapped.RowPitch};
    buffer.pixels.insert(buffer.pixels.end(), start, start + row);
  }
  context->Unmap(staging.Get(), 0);
  return buffer;
}

}  // namespace tavrel::present::test

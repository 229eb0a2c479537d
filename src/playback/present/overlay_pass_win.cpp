#include "playback/present/overlay_pass_win.hpp"

#include <algorithm>
#include <array>

#include "playback/present/colour_shaders.hpp"
#include "playback/present/shader_compiler_win.hpp"

namespace tavrel::present {

Result<OverlayPass> OverlayPass::create(ID3D11Device* device, SurfaceFormat surface, SurfaceEncoding encoding,
                                        std::string_view source) {
  OverlayPass pass;
  const std::string text = finish_fragment_shader(source, surface, encoding);
  auto shader = TRY(compile_shader(device, text, "overlay shader", "vs", "fs"));
  pass.vertex_ = std::move(shader.vertex);
  pass.pixel_ = std::move(shader.pixel);

  const D3D11_SAMPLER_DESC sampler{.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT,
                                   .AddressU = D3D11_TEXTURE_ADDRESS_CLAMP,
                                   .AddressV = D3D11_TEXTURE_ADDRESS_CLAMP,
                                   .AddressW = D3D11_TEXTURE_ADDRESS_CLAMP,
                                   .MaxAnisotropy = 1,
                                   .ComparisonFunc = D3D11_COMPARISON_NEVER,
                                   .MaxLOD = 32};
  TRY(win::check_hr(device->CreateSamplerState(&sampler, &pass.sampler_)), "CreateSamplerState");
  D3D11_BLEND_DESC blend{};
  blend.RenderTarget[0] = {.BlendEnable = TRUE,
                           .SrcBlend = D3D11_BLEND_ONE,
                           .DestBlend = D3D11_BLEND_INV_SRC_ALPHA,
                           .BlendOp = D3D11_BLEND_OP_ADD,
                           .SrcBlendAlpha = D3D11_BLEND_ONE,
                           .DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA,
                           .BlendOpAlpha = D3D11_BLEND_OP_ADD,
                           .RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL};
  TRY(win::check_hr(device->CreateBlendState(&blend, &pass.blend_)), "CreateBlendState");
  const D3D11_RASTERIZER_DESC rasterizer{
      .FillMode = D3D11_FILL_SOLID, .CullMode = D3D11_CULL_NONE, .DepthClipEnable = TRUE};
  TRY(win::check_hr(device->CreateRasterizerState(&rasterizer, &pass.rasterizer_)), "CreateRasterizerState");
  const D3D11_BUFFER_DESC rect{.ByteWidth = 16, .Usage = D3D11_USAGE_DEFAULT, .BindFlags = D3D11_BIND_CONSTANT_BUFFER};
  TRY(win::check_hr(device->CreateBuffer(&rect, nullptr, &pass.rect_)), "CreateBuffer");
  return pass;
}

// Origin at the top-left corner and size, in clip units.
void OverlayPass::write_rect(ID3D11DeviceContext* context, float x, float y, float width, float height) {
  const std::array<float, 4> rect{x, y, width, height};
  context->UpdateSubresource(rect_.Get(), 0, nullptr, rect.data(), 0, 0);
}

Result<> OverlayPass::show(ID3D11Device* device, ID3D11DeviceContext* context, const OverlayImage& image,
                           uint32_t window_width, uint32_t window_height) {
  owner_.check();
  return show_at(device, context, image, 0, 0, window_width, window_height);
}

Result<> OverlayPass::show_at(ID3D11Device* device, ID3D11DeviceContext* context, const OverlayImage& image, float x,
                              float y, uint32_t window_width, uint32_t window_height) {
  owner_.check();
  if (!texture_ || texture_width_ != image.width || texture_height_ != image.height) {
    layer_.Reset();
    texture_.Reset();
    const D3D11_TEXTURE2D_DESC description{.Width = image.width,
                                           .Height = image.height,
                                           .MipLevels = 1,
                                           .ArraySize = 1,
                                           .Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
                                           .SampleDesc = {1, 0},
                                           .Usage = D3D11_USAGE_DEFAULT,
                                           .BindFlags = D3D11_BIND_SHADER_RESOURCE};
    TRY(win::check_hr(device->CreateTexture2D(&description, nullptr, &texture_)), "CreateTexture2D");
    TRY(win::check_hr(device->CreateShaderResourceView(texture_.Get(), nullptr, &layer_)), "CreateShaderResourceView");
    texture_width_ = image.width;
    texture_height_ = image.height;
  }
  context->UpdateSubresource(texture_.Get(), 0, nullptr, image.rgba.data(), image.width * 4, 0);
  move_to(context, x, y, window_width, window_height);
  return {};
}

void OverlayPass::move_to(ID3D11DeviceContext* context, float x, float y, uint32_t window_width,
                          uint32_t window_height) {
  owner_.check();
  const float width = static_cast<float>(std::max(window_width, 1u));
  const float height = static_cast<float>(std::max(window_height, 1u));
  write_rect(context, -1 + 2.0f * x / width, 1 - 2.0f * y / height, 2.0f * static_cast<float>(texture_width_) / width,
             2.0f * static_cast<float>(texture_height_) / height);
}

void OverlayPass::set_layer(ID3D11DeviceContext* context, ID3D11ShaderResourceView* layer) {
  owner_.check();
  texture_.Reset();
  layer_ = layer;
  write_rect(context, -1, 1, 2, 2);
}

void OverlayPass::draw(ID3D11DeviceContext* context, uint32_t target_width, uint32_t target_height) const {
  owner_.check();
  if (!layer_) return;
  context->IASetInputLayout(nullptr);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  ID3D11Buffer* rect = rect_.Get();
  context->VSSetShader(vertex_.Get(), nullptr, 0);
  context->VSSetConstantBuffers(0, 1, &rect);
  context->PSSetShader(pixel_.Get(), nullptr, 0);
  ID3D11ShaderResourceView* view = layer_.Get();
  context->PSSetShaderResources(0, 1, &view);
  ID3D11SamplerState* sampler = sampler_.Get();
  context->PSSetSamplers(0, 1, &sampler);
  context->RSSetState(rasterizer_.Get());
  const D3D11_RECT whole{0, 0, static_cast<LONG>(target_width), static_cast<LONG>(target_height)};
  context->RSSetScissorRects(1, &whole);
  context->OMSetBlendState(blend_.Get(), nullptr, 0xFFFFFFFF);
  context->Draw(6, 0);
}

}  // namespace tavrel::present

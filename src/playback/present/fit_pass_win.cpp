#include "playback/present/fit_pass_win.hpp"

#include <array>

#include "playback/present/colour_shaders.hpp"
#include "playback/present/pass_shaders.hpp"
#include "playback/present/shader_compiler_win.hpp"

namespace tavrel::present {
namespace {

// One triangle that covers the whole clip square; the transform shrinks it onto the picture.
constexpr std::array<float, 6> kVertices{-1, -1, 3, -1, -1, 3};

std::array<float, 16> scale_matrix(const FitPlacement& placement) {
  // Column-major, as the shader's cbuffer reads it.
  return {placement.scale_x, 0, 0, 0, 0, placement.scale_y, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Result<win::ComPtr<ID3D11Buffer>> make_buffer(ID3D11Device* device, UINT bind, const void* data, UINT bytes) {
  D3D11_BUFFER_DESC description{.ByteWidth = bytes, .Usage = D3D11_USAGE_DEFAULT, .BindFlags = bind};
  const D3D11_SUBRESOURCE_DATA initial{.pSysMem = data};
  win::ComPtr<ID3D11Buffer> buffer;
  TRY(win::check_hr(device->CreateBuffer(&description, &initial, &buffer)), "CreateBuffer");
  return buffer;
}

}  // namespace

Result<FitPass> FitPass::create(ID3D11Device* device, FitSource source, SurfaceFormat surface, const VideoPlan& plan,
                                uint32_t picture_width, uint32_t picture_height, uint32_t window_width,
                                uint32_t window_height) {
  FitPass pass;
  const std::string text = source.chroma ? yuv_shader_source(plan, surface)
                                         : finish_fragment_shader(rgb_fit_shader(), surface, plan.encoding);
  auto shader = TRY(compile_shader(device, text, "fit shader", "vs_main", "fs_main"));
  pass.vertex_ = std::move(shader.vertex);
  pass.pixel_ = std::move(shader.pixel);

  const D3D11_INPUT_ELEMENT_DESC position{.SemanticName = "POSITION", .Format = DXGI_FORMAT_R32G32_FLOAT};
  TRY(win::check_hr(device->CreateInputLayout(&position, 1, shader.vertex_code->GetBufferPointer(),
                                              shader.vertex_code->GetBufferSize(), &pass.layout_)),
      "CreateInputLayout");
  pass.vertices_ = TRY(make_buffer(device, D3D11_BIND_VERTEX_BUFFER, kVertices.data(), sizeof kVertices));
  pass.placement_ = fit_placement(picture_width, picture_height, window_width, window_height);
  const auto matrix = scale_matrix(pass.placement_);
  pass.transform_ = TRY(make_buffer(device, D3D11_BIND_CONSTANT_BUFFER, matrix.data(), sizeof matrix));

  D3D11_SAMPLER_DESC sampler{.Filter = D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT,
                             .AddressU = D3D11_TEXTURE_ADDRESS_CLAMP,
                             .AddressV = D3D11_TEXTURE_ADDRESS_CLAMP,
                             .AddressW = D3D11_TEXTURE_ADDRESS_CLAMP,
                             .MaxAnisotropy = 1,
                             .ComparisonFunc = D3D11_COMPARISON_NEVER,
                             .MaxLOD = D3D11_FLOAT32_MAX};
  TRY(win::check_hr(device->CreateSamplerState(&sampler, &pass.sampler_)), "CreateSamplerState");
  const D3D11_RASTERIZER_DESC rasterizer{
      .FillMode = D3D11_FILL_SOLID, .CullMode = D3D11_CULL_NONE, .DepthClipEnable = TRUE, .ScissorEnable = TRUE};
  TRY(win::check_hr(device->CreateRasterizerState(&rasterizer, &pass.rasterizer_)), "CreateRasterizerState");
  pass.luma_or_rgba_ = source.luma_or_rgba;
  pass.chroma_ = source.chroma;
  return pass;
}

void FitPass::resize(ID3D11DeviceContext* context, uint32_t picture_width, uint32_t picture_height,
                     uint32_t window_width, uint32_t window_height) {
  owner_.check();
  placement_ = fit_placement(picture_width, picture_height, window_width, window_height);
  const auto matrix = scale_matrix(placement_);
  context->UpdateSubresource(transform_.Get(), 0, nullptr, matrix.data(), 0, 0);
}

void FitPass::draw(ID3D11DeviceContext* context) const {
  owner_.check();
  const UINT stride = 2 * sizeof(float);
  const UINT offset = 0;
  ID3D11Buffer* vertices = vertices_.Get();
  context->IASetInputLayout(layout_.Get());
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
  ID3D11Buffer* transform = transform_.Get();
  context->VSSetShader(vertex_.Get(), nullptr, 0);
  context->VSSetConstantBuffers(0, 1, &transform);
  context->PSSetShader(pixel_.Get(), nullptr, 0);
  ID3D11ShaderResourceView* views[] = {luma_or_rgba_.Get(), chroma_.Get()};
  context->PSSetShaderResources(0, chroma_ ? 2 : 1, views);
  ID3D11SamplerState* sampler = sampler_.Get();
  context->PSSetSamplers(0, 1, &sampler);
  context->RSSetState(rasterizer_.Get());
  const D3D11_RECT scissor{static_cast<LONG>(placement_.x), static_cast<LONG>(placement_.y),
                           static_cast<LONG>(placement_.x + placement_.width),
                           static_cast<LONG>(placement_.y + placement_.height)};
  context->RSSetScissorRects(1, &scissor);
  context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
  context->Draw(3, 0);
}

}  // namespace tavrel::present

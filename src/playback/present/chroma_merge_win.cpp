#include "playback/present/chroma_merge_win.hpp"

namespace tavrel::present {
namespace {

// One triangle over the whole target; each pixel loads its own sample, never a filtered one.
constexpr const char* kMergeShader = R"(Texture2D<float> u_tex : register(t0);
Texture2D<float> v_tex : register(t1);

float4 vs_main(uint id : SV_VertexID) : SV_Position {
    float2 corner = float2((id << 1) & 2, id & 2);
    return float4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}

float4 fs_main(float4 position : SV_Position) : SV_Target {
    int3 at = int3(int2(position.xy), 0);
    return float4(u_tex.Load(at), v_tex.Load(at), 0.0, 1.0);
}
)";

}  // namespace

Result<ChromaMerge> ChromaMerge::create(ID3D11Device* device) {
  return ChromaMerge(TRY(compile_shader(device, kMergeShader, "the chroma merge", "vs_main", "fs_main")));
}

void ChromaMerge::run(ID3D11DeviceContext* context, ID3D11ShaderResourceView* cb, ID3D11ShaderResourceView* cr,
                      ID3D11RenderTargetView* target, uint32_t width, uint32_t height) const {
  const D3D11_VIEWPORT viewport{0, 0, float(width), float(height), 0, 1};
  ID3D11ShaderResourceView* planes[] = {cb, cr};
  context->OMSetRenderTargets(1, &target, nullptr);
  context->RSSetViewports(1, &viewport);
  context->IASetInputLayout(nullptr);
  context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  context->VSSetShader(shader_.vertex.Get(), nullptr, 0);
  context->PSSetShader(shader_.pixel.Get(), nullptr, 0);
  context->PSSetShaderResources(0, 2, planes);
  context->Draw(3, 0);
  // The planes are the decoder's textures: leave no binding behind for the next pass to trip over.
  ID3D11ShaderResourceView* none[] = {nullptr, nullptr};
  context->PSSetShaderResources(0, 2, none);
  ID3D11RenderTargetView* no_target = nullptr;
  context->OMSetRenderTargets(1, &no_target, nullptr);
}

}  // namespace tavrel::present

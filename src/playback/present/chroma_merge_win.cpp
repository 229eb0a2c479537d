#include "playback/present/chroma_merge_win.hpp"

#include <string>

#include "playback/present/full_screen_vertex_stage.hpp"

namespace tavrel::present {
namespace {

constexpr std::string_view kMergeResources = R"(Texture2D<float> u_tex : register(t0);
Texture2D<float> v_tex : register(t1);

)";

// Each pixel loads its own sample, never a filtered one.
constexpr std::string_view kMergeFragment = R"(
float4 fs_main(float4 position : SV_Position) : SV_Target {
    int3 at = int3(int2(position.xy), 0);
    return float4(u_tex.Load(at), v_tex.Load(at), 0.0, 1.0);
}
)";

}  // namespace

Result<ChromaMerge> ChromaMerge::create(ID3D11Device* device) {
  const std::string text =
      std::string(kMergeResources) + std::string(kFullScreenVertexStage) + std::string(kMergeFragment);
  return ChromaMerge(TRY(compile_shader(device, text, "the chroma merge", "vs_main", "fs_main")));
}

void ChromaMerge::run(ID3D11DeviceContext* context, ID3D11ShaderResourceView* cb, ID3D11ShaderResourceView* cr,
                      ID3D11RenderTargetView* target, uint32_t width, uint32_t height) const {
  const D3D11_VIEWPORT viewport{0, 0, float(width), float(height), 0, 1};
  ID3D11ShaderResourceView* planes[] = {cb, cr};
  // The last frame's passes leave their blending, rasterizer and scissor behind; the merge writes every texel as is.
  context->ClearState();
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

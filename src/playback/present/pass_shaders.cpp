#include "playback/present/pass_shaders.hpp"

#include "common/base/panic.hpp"
#include "playback/present/fit_vertex_stage.hpp"

namespace tavrel::present {
namespace {

constexpr std::string_view kRgbResources =
    R"(Texture2D r_tex_color : register(t0);
SamplerState r_tex_sampler : register(s0);

)";

constexpr std::string_view kRgbFragment =
    R"(
// The picture is an sRGB texture: its samples arrive linear.
float4 fs_main(VertexOutput input) : SV_Target {
    float4 out_colour = r_tex_color.Sample(r_tex_sampler, input.tex_coord);
)";

constexpr std::string_view kRect =
    R"(Texture2D t : register(t0);
SamplerState s : register(s0);
cbuffer Rect : register(b0) {
    float2 origin;
    float2 size;
};

struct RectOutput {
    float2 uv : TEXCOORD0;
    float4 position : SV_Position;
};

// v grows down the bitmap while y grows up in clip space, hence the subtraction.
RectOutput vs(uint index : SV_VertexID) {
    const float2 corners[6] = {float2(0.0, 0.0), float2(1.0, 0.0), float2(0.0, 1.0),
                               float2(1.0, 0.0), float2(1.0, 1.0), float2(0.0, 1.0)};
    RectOutput result;
    result.uv = corners[index];
    result.position = float4(origin.x + result.uv.x * size.x, origin.y - result.uv.y * size.y, 0.0, 1.0);
    return result;
}

float4 fs(RectOutput input) : SV_Target {
    float4 out_colour = t.Sample(s, input.uv);
)";

constexpr std::string_view kSampleLine = "float4 out_colour = t.Sample(s, input.uv);";
constexpr std::string_view kDecodingLine =
    "float4 raw = t.Sample(s, input.uv);\n    float4 out_colour = float4(srgb_to_linear(raw.rgb), raw.a);";

}  // namespace

std::string_view rgb_fit_shader() {
  static const std::string text = std::string(kRgbResources) + std::string(kFitVertexStage) + std::string(kRgbFragment);
  return text;
}

std::string_view rect_shader() { return kRect; }

std::string ui_layer_rect_shader() {
  std::string text(kRect);
  const size_t at = text.find(kSampleLine);
  ensure(at != std::string::npos, "the overlay's sample line moved; the UI layer's decode would be lost");
  return text.replace(at, kSampleLine.size(), kDecodingLine);
}

}  // namespace tavrel::present

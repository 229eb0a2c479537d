#pragma once

#include <string_view>

// The vertex stage of the passes that fit a picture into the window: the unit square through `transform` (the Locals
// buffer, b0), with texture coordinates that grow down the picture. Each such pass puts its own resources in front
// and its fs_main, taking a VertexOutput, behind.
namespace tavrel::present {

inline constexpr std::string_view kFitVertexStage =
    R"(cbuffer Locals : register(b0) {
    float4x4 transform;
};

struct VertexOutput {
    float2 tex_coord : TEXCOORD0;
    float4 position : SV_Position;
};

VertexOutput vs_main(float2 position : POSITION) {
    VertexOutput result;
    result.tex_coord = mad(position, float2(0.5, -0.5), float2(0.5, 0.5));
    result.position = mul(transform, float4(position, 0.0, 1.0));
    return result;
}
)";

}  // namespace tavrel::present

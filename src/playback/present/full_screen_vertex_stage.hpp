#pragma once

#include <string_view>

// The vertex stage of the passes that cover their whole target: one triangle from three vertex ids, with no vertex
// buffer and no input layout; the target's top-left pixel is the first. Each such pass puts its own resources in
// front and its fs_main, taking the SV_Position, behind.
namespace tavrel::present {

inline constexpr std::string_view kFullScreenVertexStage =
    R"(float4 vs_main(uint id : SV_VertexID) : SV_Position {
    float2 corner = float2((id << 1) & 2, id & 2);
    return float4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}
)";

}  // namespace tavrel::present

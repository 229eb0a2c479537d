#pragma once

#include <string>
#include <string_view>

// The HLSL of the passes that draw a texture as it is: the fit pass for pictures held as RGBA, and the rectangles
// drawn over the picture. Each ends inside its pixel shader with a linear out_colour, for finish_fragment_shader.
namespace tavrel::present {

// r_tex_color (t0), r_tex_sampler (s0), the fit vertex stage's Locals (b0); fs_main ends with a linear out_colour.
std::string_view rgb_fit_shader();

// The overlay's rectangle: t (t0), s (s0), Rect { origin, size } (b0) in clip space, two triangles made from the
// vertex index.
std::string_view rect_shader();

// A layer drawn over the whole target: t (t0), s (s0), Rect { origin, size } (b0) in clip space, two triangles made
// from the vertex index. Its pixels are sRGB-encoded, and decoded before the surface's encoding; srgb_to_linear comes
// from the function prelude, which a PQ surface's finishing puts in front.
std::string ui_layer_rect_shader();

}  // namespace tavrel::present

#pragma once

#include <string>
#include <string_view>

// The HLSL of the passes that draw a texture as it is: the fit pass for pictures held as RGBA, and the rect shader
// of the overlays. Each ends inside its pixel shader with a linear out_colour, for finish_fragment_shader.
namespace tavrel::present {

// r_tex_color (t0), r_tex_sampler (s0), Locals (b0); vs_main and fs_main as in the YUV shader.
std::string_view rgb_fit_shader();

// t (t0), s (s0), Rect { origin, size } (b0) in clip space; vs makes two triangles from the vertex index.
std::string_view rect_shader();

// The rect shader for a layer whose pixels are sRGB-encoded: they are decoded before the surface's encoding. Needs
// the function prelude, which a PQ surface's finishing puts in front.
std::string ui_layer_rect_shader();

}  // namespace tavrel::present

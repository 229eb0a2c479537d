#pragma once

#include <string>
#include <string_view>

#include "playback/present/surface_format.hpp"
#include "playback/present/video_plan.hpp"

// The HLSL texts that draw pictures and overlays: the built-in two-plane YUV shader (BT.709, limited range), adapted
// to a stream's colour plan and to the surface it is drawn on, and the finishing of any pixel shader whose fs_main
// ends with a linear out_colour. Both are built as text and compiled when a plan or the surface changes.
namespace tavrel::present {

// y_tex (t0), samp (s0), Locals (b0), uv_tex (t1); the text stops inside fs_main, after out_colour.
std::string_view shipped_yuv_shader();
// The PQ curves, the BT.2020/BT.709 primaries conversions, the sRGB decode and the PQ-to-SDR tone map.
std::string_view function_prelude();

std::string yuv_shader_source(const VideoPlan& plan, SurfaceFormat surface);
std::string finish_fragment_shader(std::string_view text, SurfaceFormat surface, SurfaceEncoding encoding);

}  // namespace tavrel::present

#include "playback/present/colour_shaders.hpp"

#include <format>

#include "common/base/enum_table.hpp"
#include "common/base/panic.hpp"
#include "playback/present/fit_vertex_stage.hpp"

namespace tavrel::present {
namespace {

constexpr std::string_view kYuvResources =
    R"(Texture2D<float> y_tex : register(t0);
SamplerState samp : register(s0);
Texture2D<float2> uv_tex : register(t1);

)";

constexpr std::string_view kYuvFragment =
    R"(
float4 fs_main(VertexOutput input) : SV_Target {
    float y = y_tex.Sample(samp, input.tex_coord).r;
    float2 uv = uv_tex.Sample(samp, input.tex_coord).rg;
    // BT.709 limited range: Y is 16..235, chroma 16..240 centred on 128.
    float c = (y - 0.0625) * 1.164383;
    float d = uv.r - 0.5;
    float e = uv.g - 0.5;
    float r = c + 1.792741 * e;
    float g = c - 0.213249 * d - 0.532909 * e;
    float b = c + 2.112402 * d;
    float4 out_colour = float4(clamp(float3(r, g, b), float3(0.0, 0.0, 0.0), float3(1.0, 1.0, 1.0)), 1.0);

)";

constexpr std::string_view kPrelude =
    R"(float3 pq_eotf(float3 e) {
    float3 p = pow(max(e, 0.0), 1.0 / 78.84375);
    float3 num = max(p - 0.8359375, 0.0);
    float3 den = 18.8515625 - 18.6875 * p;
    return pow(num / den, 1.0 / 0.1593017578125);
}

float3 pq_oetf(float3 y) {
    float3 p = pow(max(y, 0.0), 0.1593017578125);
    return pow((0.8359375 + 18.8515625 * p) / (1.0 + 18.6875 * p), 78.84375);
}

float3 bt2020_to_bt709(float3 c) {
    return float3(
        dot(float3(1.660491, -0.587641, -0.072850), c),
        dot(float3(-0.124550, 1.132900, -0.008349), c),
        dot(float3(-0.018151, -0.100579, 1.118730), c));
}

float3 bt709_to_bt2020(float3 c) {
    return float3(
        dot(float3(0.627404, 0.329283, 0.043313), c),
        dot(float3(0.069097, 0.919540, 0.011362), c),
        dot(float3(0.016391, 0.088013, 0.895595), c));
}

float3 srgb_to_linear(float3 e) {
    float3 lo = e / 12.92;
    float3 hi = pow((e + 0.055) / 1.055, 2.4);
    return e <= 0.04045 ? lo : hi;
}

// PQ BT.2020 to linear BT.709 for an SDR display, 1.0 being reference white at 203 nits. Below the knee nothing
// changes; above it luminance bends towards 1.0, continuous in value and slope, all channels scaled alike.
float3 pq_to_sdr_linear(float3 e) {
    float3 lin = bt2020_to_bt709(pq_eotf(e) * (10000.0 / 203.0));
    float y = dot(lin, float3(0.2126, 0.7152, 0.0722));
    float knee = 0.9;
    float shoulder = knee + (1.0 - knee) * (1.0 - exp(-(y - knee) / (1.0 - knee)));
    float mapped = y > knee ? shoulder : y;
    float k = y > 1.0e-6 ? mapped / y : 1.0;
    return clamp(lin * k, 0.0, 1.0);
}

)";

constexpr std::string_view kConversionMarker = "    // BT.709 limited range";

constexpr std::string_view kPlainEnding = "    return out_colour;\n}\n";

constexpr std::string_view kSrgbEncodeEnding =
    "    float3 lo = out_colour.rgb * 12.92;\n"
    "    float3 hi = 1.055 * pow(out_colour.rgb, 1.0 / 2.4) - 0.055;\n"
    "    return float4(out_colour.rgb <= 0.0031308 ? lo : hi, out_colour.a);\n"
    "}\n";

constexpr std::string_view kSrgbDecodeEnding =
    "    float3 lo = out_colour.rgb / 12.92;\n"
    "    float3 hi = pow((out_colour.rgb + 0.055) / 1.055, 2.4);\n"
    "    return float4(out_colour.rgb <= 0.04045 ? lo : hi, out_colour.a);\n"
    "}\n";

// Every number written into a shader carries seven decimals.
std::string number(double value) { return std::format("{:.7f}", value); }

struct Normalisation {
  double sample_scale, y_offset, y_range, chroma_offset, chroma_range;
};

Normalisation normalisation(uint8_t bits, bool full_range) {
  // 1023.984375 = 65535 / 64 turns a 16-bit sample holding a 10-bit code in its high bits back into the code.
  if (bits < 10) return full_range ? Normalisation{255, 0, 255, 128, 255} : Normalisation{255, 16, 219, 128, 224};
  return full_range ? Normalisation{1023.984375, 0, 1023, 512, 1023} : Normalisation{1023.984375, 64, 876, 512, 896};
}

std::string normalisation_lines(uint8_t bits, bool full_range) {
  const Normalisation n = normalisation(bits, full_range);
  const std::string scale = number(n.sample_scale);
  return std::format("    float yy = (y * {} - {}) / {};\n", scale, number(n.y_offset), number(n.y_range)) +
         std::format("    float pb = (uv.r * {} - {}) / {};\n", scale, number(n.chroma_offset),
                     number(n.chroma_range)) +
         std::format("    float pr = (uv.g * {} - {}) / {};\n", scale, number(n.chroma_offset), number(n.chroma_range));
}

struct LumaCoefficients {
  double kb, kr;
};

std::string matrix_line(Matrix matrix) {
  constexpr EnumTable<Matrix, LumaCoefficients> coefficients({{0.114, 0.299}, {0.0722, 0.2126}, {0.0593, 0.2627}});
  const auto [kb, kr] = coefficients[matrix];
  const double kg = 1 - kr - kb;
  return std::format(
      "    float3 rgb = clamp(float3(yy + {} * pr, yy - {} * pb - {} * pr, yy + {} * pb), float3(0.0, 0.0, 0.0), "
      "float3(1.0, 1.0, 1.0));\n",
      number(2 * (1 - kr)), number(2 * kb * (1 - kb) / kg), number(2 * kr * (1 - kr) / kg), number(2 * (1 - kb)));
}

std::string pq_output(std::string_view linear_bt709, std::string_view alpha, float sdr_white_nits) {
  return std::format("    float3 nits = bt709_to_bt2020({}) * {};\n", linear_bt709, number(sdr_white_nits)) +
         std::format("    return float4(pq_oetf(nits / 10000.0), {});\n}}\n", alpha);
}

std::string yuv_ending(const VideoPlan& plan, SurfaceFormat surface) {
  const bool pq_stream = plan.transfer == Transfer::Pq;
  if (pq_stream && plan.encoding.is_pq()) return "    return float4(rgb, 1.0);\n}\n";  // PQ codes pass through
  if (pq_stream) {
    return std::string("    float4 out_colour = float4(pq_to_sdr_linear(rgb), 1.0);\n") +
           std::string(is_srgb(surface) ? kPlainEnding : kSrgbEncodeEnding);
  }
  if (plan.encoding.is_pq()) return pq_output("srgb_to_linear(rgb)", "1.0", plan.encoding.sdr_white_nits);
  return std::string("    float4 out_colour = float4(rgb, 1.0);\n") +
         std::string(is_srgb(surface) ? kSrgbDecodeEnding : kPlainEnding);
}

const std::string& shipped_yuv() {
  static const std::string text = std::string(kYuvResources) + std::string(kFitVertexStage) + std::string(kYuvFragment);
  return text;
}

}  // namespace

std::string_view shipped_yuv_shader() { return shipped_yuv(); }
std::string_view function_prelude() { return kPrelude; }

std::string yuv_shader_source(const VideoPlan& plan, SurfaceFormat surface) {
  if (!plan.encoding.is_pq() && plan.transfer == Transfer::Sdr && plan.matrix == Matrix::Bt709 && !plan.full_range) {
    return shipped_yuv() + std::string(is_srgb(surface) ? kSrgbDecodeEnding : kPlainEnding);
  }
  const std::string_view shipped = shipped_yuv();
  const size_t conversion = shipped.find(kConversionMarker);
  ensure(conversion != std::string_view::npos, "the shipped shader has a conversion block");
  return std::string(kPrelude) + std::string(shipped.substr(0, conversion)) +
         normalisation_lines(plan.bits, plan.full_range) + matrix_line(plan.matrix) + yuv_ending(plan, surface);
}

std::string finish_fragment_shader(std::string_view text, SurfaceFormat surface, SurfaceEncoding encoding) {
  if (encoding.is_pq()) {
    return std::string(kPrelude) + std::string(text) +
           pq_output("out_colour.rgb", "out_colour.a", encoding.sdr_white_nits);
  }
  return std::string(text) + std::string(is_srgb(surface) ? kPlainEnding : kSrgbEncodeEnding);
}

}  // namespace tavrel::present

#pragma once

#include <cstdint>
#include <string_view>

#include "common/base/enum_table.hpp"

namespace tavrel::present {

// The formats a window's swap chain is drawn in. A flip-model swap chain holds no sRGB buffers, so the sRGB format
// is a render-target view over 8-bit buffers: the GPU encodes linear values as it stores them.
enum class SurfaceFormat : uint8_t { Rgb10a2Unorm, Bgra8UnormSrgb, Bgra8Unorm, Last = Bgra8Unorm };

constexpr bool is_srgb(SurfaceFormat format) { return format == SurfaceFormat::Bgra8UnormSrgb; }

constexpr uint8_t bits_per_channel(SurfaceFormat format) { return format == SurfaceFormat::Rgb10a2Unorm ? 10 : 8; }

constexpr std::string_view format_name(SurfaceFormat format) {
  constexpr EnumTable<SurfaceFormat> names({"Rgb10a2Unorm", "Bgra8UnormSrgb", "Bgra8Unorm"});
  return names[format];
}

}  // namespace tavrel::present

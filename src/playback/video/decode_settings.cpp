#include "playback/video/decode_settings.hpp"

#include "common/base/text.hpp"

namespace tavrel::video {

DecodeSettings DecodeSettings::of(const env::Settings& settings) {
  const auto& zero_copy = settings.zero_copy;
  const auto& adapter = settings.dxva_adapter;
  const auto& decoder = settings.client_444_decoder;
  return {.zero_copy_off = zero_copy && (*zero_copy == "false" || *zero_copy == "no" || *zero_copy == "0"),
          .h264_force_software = settings.h264_force_software.has_value(),
          .dxva_adapter = adapter && !trim(*adapter).empty() ? adapter : std::nullopt,
          .dxva_forced = decoder && ascii_lower(trim(*decoder)) == "dxva"};
}

}  // namespace tavrel::video

#include "playback/video/hevc_444_support.hpp"

#include <format>

namespace tavrel::video {

Hevc444Check choose_hevc_444_support(bool forced, const std::function<const Hevc444Check&()>& nvdec,
                                     const std::function<const Hevc444Check&()>& dxva) {
  if (forced) return dxva();
  const Hevc444Check& nvidia = nvdec();
  if (nvidia) return nvidia;
  const Hevc444Check& own = dxva();
  if (own) return own;
  return std::unexpected(std::format("NVDEC: {}; D3D11 video: {}", nvidia.error(), own.error()));
}

// Function-local statics: the first caller runs the probe while any other waits for it.
const Hevc444Check& nvdec_hevc_444() {
  static const Hevc444Check kept = probe_nvdec_hevc_444();
  return kept;
}

const Hevc444Check& dxva_hevc_444(const std::optional<std::string>& adapter_filter) {
  static const Hevc444Check kept = probe_dxva_hevc_444(adapter_filter);
  return kept;
}

Hevc444Check hevc_444_decoder_support(const DecodeSettings& settings) {
  return choose_hevc_444_support(settings.dxva_forced, nvdec_hevc_444,
                                 [&]() -> const Hevc444Check& { return dxva_hevc_444(settings.dxva_adapter); });
}

}  // namespace tavrel::video

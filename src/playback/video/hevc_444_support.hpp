#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "playback/video/decode_settings.hpp"

// Whether this computer decodes HEVC 4:4:4, and on what: NVIDIA's video decoder, or the graphics adapter's own
// through Direct3D 11 video. Each probe opens real devices, so each runs at most once per process; any thread may
// ask, and a second asker waits for the first.
namespace tavrel::video {

struct Hevc444Decoder {
  std::string device;    // the CUDA device's or the adapter's name
  bool ten_bit = false;  // 10-bit 4:4:4 decodes too

  bool operator==(const Hevc444Decoder&) const = default;
};

// A failure is its text with every cause.
using Hevc444Check = std::expected<Hevc444Decoder, std::string>;

// The decoder that a session would use: Direct3D 11 video's alone when forced, else NVIDIA's when it decodes, else
// Direct3D 11 video's; both failing gives "NVDEC: {}; D3D11 video: {}". A probe the answer does not need is not run.
Hevc444Check choose_hevc_444_support(bool forced, const std::function<const Hevc444Check&()>& nvdec,
                                     const std::function<const Hevc444Check&()>& dxva);

// The two probes, each run once for the process and then kept; the process has one adapter filter, and the first
// call's is the one.
const Hevc444Check& nvdec_hevc_444();
const Hevc444Check& dxva_hevc_444(const std::optional<std::string>& adapter_filter);

// choose_hevc_444_support with the kept probes and the settings.
Hevc444Check hevc_444_decoder_support(const DecodeSettings& settings);

// The platform's probes themselves, run afresh by each call. `adapter_filter`: part of the adapter's name.
Hevc444Check probe_nvdec_hevc_444();
Hevc444Check probe_dxva_hevc_444(const std::optional<std::string>& adapter_filter);

}  // namespace tavrel::video

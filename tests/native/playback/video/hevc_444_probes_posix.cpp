#include "playback/video/hevc_444_support.hpp"

// NVIDIA's driver libraries and Direct3D 11 video are Windows interfaces: natively neither probe finds a decoder.
namespace tavrel::video {

Hevc444Check probe_nvdec_hevc_444() { return std::unexpected("no NVIDIA driver libraries on this platform"); }
Hevc444Check probe_dxva_hevc_444(const std::optional<std::string>&) {
  return std::unexpected("no Direct3D 11 video on this platform");
}

}  // namespace tavrel::video

#include "playback/video/mf_decoder.hpp"

namespace tavrel::video {

std::string_view h264_profile_name(uint8_t profile_idc) {
  switch (profile_idc) {
    case 66:
      return "Baseline";
    case 77:
      return "Main";
    case 88:
      return "Extended";
    case 100:
      return "High 4:2:0";
    case 110:
      return "High 10";
    case 122:
      return "High 4:2:2";
    case 244:
      return "High 4:4:4 Predictive";
    default:
      return "unknown profile";
  }
}

std::string_view gpu_vendor_name(uint32_t vendor_id) {
  switch (vendor_id) {
    case 0x10DE:
      return "NVIDIA";
    case 0x1002:
    case 0x1022:
      return "AMD";
    case 0x8086:
      return "Intel";
    default:
      return "unknown vendor";
  }
}

}  // namespace tavrel::video

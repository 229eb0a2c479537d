// Whether NVIDIA's video decoder takes HEVC 4:4:4 on this computer, asked of the driver without decoding anything.
#include "common/base/scope.hpp"
#include "playback/video/hevc_444_support.hpp"
#include "playback/video/nvidia_driver_win.hpp"

namespace tavrel::video {
namespace {

using nvdec::NvidiaDriver;

struct NvdecSupport {
  std::string device;
  uint32_t max_width = 0, max_height = 0;  // of the 8-bit query
  bool ten_bit = false;
};

constexpr unsigned kYuv444Surface = 1u << cudaVideoSurfaceFormat_YUV444;
constexpr unsigned kYuv444WideSurface = 1u << cudaVideoSurfaceFormat_YUV444_16Bit;

CUVIDDECODECAPS hevc_444_query(unsigned bit_depth_minus_8) {
  CUVIDDECODECAPS caps{};
  caps.eCodecType = cudaVideoCodec_HEVC;
  caps.eChromaFormat = cudaVideoChromaFormat_444;
  caps.nBitDepthMinus8 = bit_depth_minus_8;
  return caps;
}

Result<NvdecSupport> ask_decoder_caps(const NvidiaDriver& driver, const std::string& device) {
  CUVIDDECODECAPS eight = hevc_444_query(0);
  if (const CUresult status = driver.cuvidGetDecoderCaps(&eight); status != CUDA_SUCCESS) {
    return fail(nvdec::cuda_failure("cuvidGetDecoderCaps", status));
  }
  if (!eight.bIsSupported)
    return fail("{}: NVDEC reports no HEVC 4:4:4 8-bit decode (needs a Pascal GPU or newer)", device);
  if (!(eight.nOutputFormatMask & kYuv444Surface)) {
    return fail("{}: NVDEC decodes HEVC 4:4:4 but offers no planar 4:4:4 output surface", device);
  }
  CUVIDDECODECAPS ten = hevc_444_query(2);
  const bool ten_bit = driver.cuvidGetDecoderCaps(&ten) == CUDA_SUCCESS && ten.bIsSupported &&
                       (ten.nOutputFormatMask & kYuv444WideSurface);
  return NvdecSupport{device, eight.nMaxWidth, eight.nMaxHeight, ten_bit};
}

Result<NvdecSupport> probe_hevc_444() {
  const auto driver = TRY(NvidiaDriver::load());
  auto device = TRY(nvdec::open_cuda_device(driver));
  if (const CUresult status = driver.cuCtxPushCurrent_v2(device.context.get()); status != CUDA_SUCCESS) {
    return fail(nvdec::cuda_failure("cuCtxPushCurrent", status));
  }
  const OnExit pop([&] {
    CUcontext popped = nullptr;
    driver.cuCtxPopCurrent_v2(&popped);
  });
  return ask_decoder_caps(driver, device.name);
}

}  // namespace

Hevc444Check probe_nvdec_hevc_444() {
  auto support = probe_hevc_444();
  if (!support) return std::unexpected(support.error().chain());
  return Hevc444Decoder{support->device, support->ten_bit};
}

}  // namespace tavrel::video

// NVIDIA's video decoder library for a computer without an NVIDIA GPU. It answers the capability query as a GPU
// that decodes HEVC 4:4:4 would, 8-bit always and 10-bit unless TAVREL_STANDIN_NVDEC_8BIT_ONLY is set, and only
// with a CUDA context current, which it asks the stand-in CUDA library for. Decoding itself is not stood in for:
// every other call answers "not supported".
#include <ffnvcodec/dynlink_cuda.h>
#include <ffnvcodec/dynlink_cuviddec.h>
#include <ffnvcodec/dynlink_nvcuvid.h>

#include "standins/nvidia_failures.hpp"

namespace {

constexpr CUresult kNotSupported = static_cast<CUresult>(801);
constexpr CUresult kInvalidValue = static_cast<CUresult>(1);
constexpr CUresult kInvalidContext = static_cast<CUresult>(201);

bool context_current() {
  using GetCurrent = CUresult CUDAAPI(CUcontext*);
  HMODULE cuda = GetModuleHandleW(L"nvcuda.dll");
  auto* get_current =
      cuda ? reinterpret_cast<GetCurrent*>(reinterpret_cast<void (*)()>(GetProcAddress(cuda, "cuCtxGetCurrent")))
           : nullptr;
  CUcontext context = nullptr;
  return get_current && get_current(&context) == CUDA_SUCCESS && context;
}

}  // namespace

extern "C" {

CUresult CUDAAPI cuvidGetDecoderCaps(CUVIDDECODECAPS* caps) {
  if (const int asked = standin::asked_failure("cuvidGetDecoderCaps")) return static_cast<CUresult>(asked);
  if (!caps) return kInvalidValue;
  if (!context_current()) return kInvalidContext;
  const bool ten_bit_too = GetEnvironmentVariableW(L"TAVREL_STANDIN_NVDEC_8BIT_ONLY", nullptr, 0) == 0;
  const bool supported = caps->eCodecType == cudaVideoCodec_HEVC && caps->eChromaFormat == cudaVideoChromaFormat_444 &&
                         (caps->nBitDepthMinus8 == 0 || (caps->nBitDepthMinus8 == 2 && ten_bit_too));
  // Unsupported input leaves every output zero, as the driver does.
  caps->bIsSupported = supported;
  caps->nOutputFormatMask = !supported                   ? 0
                            : caps->nBitDepthMinus8 == 0 ? 1u << cudaVideoSurfaceFormat_YUV444
                                                         : 1u << cudaVideoSurfaceFormat_YUV444_16Bit;
  caps->nMaxWidth = supported ? 4096 : 0;
  caps->nMaxHeight = supported ? 2304 : 0;
  caps->nMinWidth = supported ? 144 : 0;
  caps->nMinHeight = supported ? 144 : 0;
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuvidCreateDecoder(CUvideodecoder*, CUVIDDECODECREATEINFO*) { return kNotSupported; }
CUresult CUDAAPI cuvidDestroyDecoder(CUvideodecoder) { return kNotSupported; }
CUresult CUDAAPI cuvidDecodePicture(CUvideodecoder, CUVIDPICPARAMS*) { return kNotSupported; }
CUresult CUDAAPI cuvidMapVideoFrame64(CUvideodecoder, int, unsigned long long*, unsigned int*, CUVIDPROCPARAMS*) {
  return kNotSupported;
}
CUresult CUDAAPI cuvidUnmapVideoFrame64(CUvideodecoder, unsigned long long) { return kNotSupported; }
CUresult CUDAAPI cuvidCreateVideoParser(CUvideoparser*, CUVIDPARSERPARAMS*) { return kNotSupported; }
CUresult CUDAAPI cuvidParseVideoData(CUvideoparser, CUVIDSOURCEDATAPACKET*) { return kNotSupported; }
CUresult CUDAAPI cuvidDestroyVideoParser(CUvideoparser) { return kNotSupported; }

}  // extern "C"

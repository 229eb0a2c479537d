// NVIDIA's video decoder library for a computer without an NVIDIA GPU.
//
// The capability query answers as a GPU that decodes HEVC 4:4:4 would: 8-bit always, 10-bit unless
// TAVREL_STANDIN_NVDEC_8BIT_ONLY is set, and only with a CUDA context current (asked of the stand-in CUDA library).
// The parser reads each packet's sequence parameter set and slices itself and calls back in the driver's order:
// the sequence, then each picture's decode, then its display. The decoder keeps its surfaces in memory and
// "decodes" a known picture into them (see known_sample), so that a test can tell every copy was right: luma
// (x + 2y + n) mod 220 + 16, Cb 128 + x mod 16, Cr 128 + y mod 16 for picture n of the decoder, in the high bits of
// 16-bit samples for 10-bit streams. What the driver refuses is refused: a handle that is not live, a surface
// index out of range, a third mapping at once, an unmap of what is not mapped.
#include <ffnvcodec/dynlink_cuda.h>
#include <ffnvcodec/dynlink_cuviddec.h>
#include <ffnvcodec/dynlink_nvcuvid.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "standins/nvidia_failures.hpp"

namespace {

constexpr CUresult kInvalidValue = static_cast<CUresult>(1);
constexpr CUresult kInvalidContext = static_cast<CUresult>(201);
constexpr CUresult kInvalidHandle = static_cast<CUresult>(400);
constexpr CUresult kNotSupported = static_cast<CUresult>(801);

#define FAIL_IF_ASKED(call) \
  if (const int asked = standin::asked_failure(#call); asked != 0) return static_cast<CUresult>(asked)

bool context_current() {
  using GetCurrent = CUresult CUDAAPI(CUcontext*);
  HMODULE cuda = GetModuleHandleW(L"nvcuda.dll");
  auto* get_current =
      cuda ? reinterpret_cast<GetCurrent*>(reinterpret_cast<void (*)()>(GetProcAddress(cuda, "cuCtxGetCurrent")))
           : nullptr;
  CUcontext context = nullptr;
  return get_current && get_current(&context) == CUDA_SUCCESS && context;
}

struct Decoder {
  uint32_t width = 0, height = 0;  // of the output surfaces
  bool wide = false;               // 16-bit samples
  uint32_t pitch = 0;
  std::vector<std::vector<uint8_t>> surfaces;
  uint64_t pictures = 0;
  int mapped = 0;
  int most_mapped = 0;
};

struct Parser {
  CUVIDPARSERPARAMS params;
  std::optional<CUVIDEOFORMAT> format;
  int surfaces = 0;
  int next_surface = 0;
};

std::mutex lock;
std::set<Decoder*> decoders;
std::set<Parser*> parsers;

template <class T>
bool is_live(const std::set<T*>& live, T* object) {
  const std::lock_guard held(lock);
  return live.contains(object);
}

uint16_t known_sample(int plane, uint32_t x, uint32_t y, uint64_t n) {
  if (plane == 0) return static_cast<uint16_t>((x + 2 * y + n) % 220 + 16);
  return static_cast<uint16_t>(128 + (plane == 1 ? x : y) % 16);
}

// Bits most significant first, with exp-Golomb codes; reads past the end give zeros.
struct Bits {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  uint32_t bit() {
    const size_t byte = at / 8;
    const uint32_t value = byte < bytes.size() ? (bytes[byte] >> (7 - at % 8)) & 1 : 0;
    ++at;
    return value;
  }
  uint32_t bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 1 | bit();
    return value;
  }
  uint32_t ue() {
    int zeros = 0;
    while (bit() == 0 && zeros < 32) ++zeros;
    return (1u << zeros) - 1 + bits(zeros);
  }
};

std::vector<uint8_t> unescape(const uint8_t* unit, size_t size) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < size; ++i) {
    if (i >= 2 && unit[i] == 3 && unit[i - 1] == 0 && unit[i - 2] == 0) continue;
    out.push_back(unit[i]);
  }
  return out;
}

// The fields of an HEVC sequence parameter set up to the bit depths, with its conformance window.
std::optional<CUVIDEOFORMAT> read_sps(const uint8_t* unit, size_t size) {
  Bits bits{unescape(unit + 2, size - 2)};
  bits.bits(4);
  const uint32_t sub_layers = bits.bits(3);
  bits.bits(1);
  bits.at += 88 + 8;  // the general profile, tier and level
  std::vector<std::pair<uint32_t, uint32_t>> present;
  for (uint32_t i = 0; i < sub_layers; ++i) present.emplace_back(bits.bit(), bits.bit());
  if (sub_layers > 0) bits.at += 2 * (8 - sub_layers);
  for (const auto& [profile, level] : present) bits.at += (profile ? 88 : 0) + (level ? 8 : 0);
  bits.ue();  // the set's id
  CUVIDEOFORMAT format{};
  format.codec = cudaVideoCodec_HEVC;
  format.chroma_format = static_cast<cudaVideoChromaFormat>(bits.ue());
  if (format.chroma_format == cudaVideoChromaFormat_444) bits.bit();
  format.coded_width = bits.ue();
  format.coded_height = bits.ue();
  uint32_t left = 0, right = 0, top = 0, bottom = 0;
  if (bits.bit()) left = bits.ue(), right = bits.ue(), top = bits.ue(), bottom = bits.ue();
  format.bit_depth_luma_minus8 = static_cast<unsigned char>(bits.ue());
  format.bit_depth_chroma_minus8 = static_cast<unsigned char>(bits.ue());
  if (format.coded_width == 0 || format.coded_height == 0 || format.coded_width > 8192 || format.coded_height > 8192) {
    return std::nullopt;
  }
  const int unit_x = format.chroma_format == cudaVideoChromaFormat_444 ? 1 : 2;
  const int unit_y = format.chroma_format == cudaVideoChromaFormat_420 ? 2 : 1;
  format.display_area = {static_cast<int>(left) * unit_x, static_cast<int>(top) * unit_y,
                         static_cast<int>(format.coded_width - right * unit_x),
                         static_cast<int>(format.coded_height - bottom * unit_y)};
  format.progressive_sequence = 1;
  format.min_num_decode_surfaces = 5;
  return format;
}

// The NAL units of an Annex B packet, as (start, size).
std::vector<std::pair<const uint8_t*, size_t>> nal_units(const uint8_t* data, size_t size) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) starts.push_back(i + 3);
  }
  std::vector<std::pair<const uint8_t*, size_t>> units;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : size;
    while (end > starts[k] && data[end - 1] == 0) --end;
    if (end - starts[k] >= 2) units.emplace_back(data + starts[k], end - starts[k]);
  }
  return units;
}

}  // namespace

extern "C" {

CUresult CUDAAPI cuvidGetDecoderCaps(CUVIDDECODECAPS* caps) {
  FAIL_IF_ASKED(cuvidGetDecoderCaps);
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

CUresult CUDAAPI cuvidCreateDecoder(CUvideodecoder* made, CUVIDDECODECREATEINFO* info) {
  FAIL_IF_ASKED(cuvidCreateDecoder);
  if (!made || !info) return kInvalidValue;
  if (!context_current()) return kInvalidContext;
  const bool wide = info->bitDepthMinus8 != 0;
  const auto expected_output = wide ? cudaVideoSurfaceFormat_YUV444_16Bit : cudaVideoSurfaceFormat_YUV444;
  if (info->CodecType != cudaVideoCodec_HEVC || info->ChromaFormat != cudaVideoChromaFormat_444 ||
      (info->bitDepthMinus8 != 0 && info->bitDepthMinus8 != 2) || info->OutputFormat != expected_output) {
    return kNotSupported;
  }
  if (info->ulWidth == 0 || info->ulHeight == 0 || info->ulWidth > 4096 || info->ulHeight > 2304 ||
      info->ulTargetWidth == 0 || info->ulTargetHeight == 0 || info->ulNumDecodeSurfaces == 0 ||
      info->ulNumDecodeSurfaces > 32 || info->ulNumOutputSurfaces == 0) {
    return kInvalidValue;
  }
  auto* decoder = new Decoder;
  decoder->width = static_cast<uint32_t>(info->ulTargetWidth);
  decoder->height = static_cast<uint32_t>(info->ulTargetHeight);
  decoder->wide = wide;
  decoder->pitch = (decoder->width * (wide ? 2 : 1) + 255) / 256 * 256;
  decoder->most_mapped = static_cast<int>(info->ulNumOutputSurfaces);
  const size_t chroma_rows = (decoder->height + 1) & ~1u;
  decoder->surfaces.assign(info->ulNumDecodeSurfaces, std::vector<uint8_t>(size_t{decoder->pitch} * chroma_rows * 3));
  size_t live = 0;
  {
    const std::lock_guard held(lock);
    decoders.insert(decoder);
    live = decoders.size();
  }
  // For a test to see that a decoder made again for a new size took the old one's place.
  char line[96];
  const int length = std::snprintf(line, sizeof line, "stand-in nvcuvid: a %ux%u decoder made, %zu live\n",
                                   decoder->width, decoder->height, live);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
  *made = reinterpret_cast<CUvideodecoder>(decoder);
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuvidDestroyDecoder(CUvideodecoder handle) {
  FAIL_IF_ASKED(cuvidDestroyDecoder);
  auto* decoder = reinterpret_cast<Decoder*>(handle);
  {
    const std::lock_guard held(lock);
    if (!decoders.erase(decoder)) return kInvalidHandle;
  }
  delete decoder;
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuvidDecodePicture(CUvideodecoder handle, CUVIDPICPARAMS* picture) {
  FAIL_IF_ASKED(cuvidDecodePicture);
  auto* decoder = reinterpret_cast<Decoder*>(handle);
  if (!is_live(decoders, decoder)) return kInvalidHandle;
  if (!picture || picture->CurrPicIdx < 0 || size_t(picture->CurrPicIdx) >= decoder->surfaces.size()) {
    return kInvalidValue;
  }
  auto& surface = decoder->surfaces[size_t(picture->CurrPicIdx)];
  const size_t plane_rows = (decoder->height + 1) & ~1u;
  for (int plane = 0; plane < 3; ++plane) {
    for (uint32_t y = 0; y < decoder->height; ++y) {
      uint8_t* row = surface.data() + (plane * plane_rows + y) * decoder->pitch;
      for (uint32_t x = 0; x < decoder->width; ++x) {
        const uint16_t value = known_sample(plane, x, y, decoder->pictures);
        if (decoder->wide) {
          const uint16_t high = static_cast<uint16_t>(value << 8);  // the 8-bit pattern as 10 bits, in the high bits
          row[2 * x] = static_cast<uint8_t>(high);
          row[2 * x + 1] = static_cast<uint8_t>(high >> 8);
        } else {
          row[x] = static_cast<uint8_t>(value);
        }
      }
    }
  }
  ++decoder->pictures;
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuvidMapVideoFrame64(CUvideodecoder handle, int index, unsigned long long* address,
                                      unsigned int* pitch, CUVIDPROCPARAMS* process) {
  FAIL_IF_ASKED(cuvidMapVideoFrame64);
  auto* decoder = reinterpret_cast<Decoder*>(handle);
  if (!is_live(decoders, decoder)) return kInvalidHandle;
  if (!address || !pitch || !process || index < 0 || size_t(index) >= decoder->surfaces.size()) return kInvalidValue;
  if (decoder->mapped >= decoder->most_mapped) return kInvalidValue;
  ++decoder->mapped;
  *address = reinterpret_cast<uintptr_t>(decoder->surfaces[size_t(index)].data());
  *pitch = decoder->pitch;
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuvidUnmapVideoFrame64(CUvideodecoder handle, unsigned long long) {
  FAIL_IF_ASKED(cuvidUnmapVideoFrame64);
  auto* decoder = reinterpret_cast<Decoder*>(handle);
  if (!is_live(decoders, decoder)) return kInvalidHandle;
  if (decoder->mapped == 0) return kInvalidValue;
  --decoder->mapped;
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuvidCreateVideoParser(CUvideoparser* made, CUVIDPARSERPARAMS* params) {
  FAIL_IF_ASKED(cuvidCreateVideoParser);
  if (!made || !params || !params->pfnSequenceCallback || !params->pfnDecodePicture || !params->pfnDisplayPicture) {
    return kInvalidValue;
  }
  if (params->CodecType != cudaVideoCodec_HEVC) return kNotSupported;
  auto* parser = new Parser{*params, std::nullopt, static_cast<int>(params->ulMaxNumDecodeSurfaces), 0};
  {
    const std::lock_guard held(lock);
    parsers.insert(parser);
  }
  *made = reinterpret_cast<CUvideoparser>(parser);
  return CUDA_SUCCESS;
}

// Callbacks in the driver's order; a callback that answers 0 ends the packet, as the driver's parser does.
CUresult CUDAAPI cuvidParseVideoData(CUvideoparser handle, CUVIDSOURCEDATAPACKET* packet) {
  FAIL_IF_ASKED(cuvidParseVideoData);
  auto* parser = reinterpret_cast<Parser*>(handle);
  if (!is_live(parsers, parser)) return kInvalidHandle;
  if (!packet || (packet->payload_size && !packet->payload)) return kInvalidValue;
  const CUVIDPARSERPARAMS& params = parser->params;
  for (const auto& [unit, size] : nal_units(packet->payload, packet->payload_size)) {
    const int type = (unit[0] >> 1) & 0x3F;
    if (type == 33) {
      auto format = read_sps(unit, size);
      if (!format) return kInvalidValue;
      const int surfaces = params.pfnSequenceCallback(params.pUserData, &*format);
      if (surfaces == 0) return CUDA_SUCCESS;
      if (surfaces > 1) parser->surfaces = surfaces;
      parser->format = format;
      continue;
    }
    const bool first_slice = type < 32 && size > 2 && (unit[2] & 0x80);
    if (!first_slice) continue;
    CUVIDPICPARAMS picture{};
    picture.CurrPicIdx = parser->next_surface;
    parser->next_surface = (parser->next_surface + 1) % std::max(parser->surfaces, 1);
    picture.intra_pic_flag = type >= 16 && type <= 23;
    if (parser->format) {
      picture.PicWidthInMbs = static_cast<int>((parser->format->coded_width + 15) / 16);
      picture.FrameHeightInMbs = static_cast<int>((parser->format->coded_height + 15) / 16);
    }
    if (params.pfnDecodePicture(params.pUserData, &picture) == 0) return CUDA_SUCCESS;
    CUVIDPARSERDISPINFO shown{};
    shown.picture_index = picture.CurrPicIdx;
    shown.progressive_frame = 1;
    shown.timestamp = packet->timestamp;
    if (params.pfnDisplayPicture(params.pUserData, &shown) == 0) return CUDA_SUCCESS;
  }
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuvidDestroyVideoParser(CUvideoparser handle) {
  FAIL_IF_ASKED(cuvidDestroyVideoParser);
  auto* parser = reinterpret_cast<Parser*>(handle);
  {
    const std::lock_guard held(lock);
    if (!parsers.erase(parser)) return kInvalidHandle;
  }
  delete parser;
  return CUDA_SUCCESS;
}

}  // extern "C"

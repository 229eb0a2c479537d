#include "playback/video/nvdec_decoder_win.hpp"

#include <algorithm>
#include <cstring>
#include <format>

#include "common/base/log.hpp"
#include "common/base/scope.hpp"
#include "playback/video/full_chroma_decoder.hpp"
#include "playback/video/zero_copy.hpp"

namespace tavrel::video::nvdec {
namespace {

constexpr log::Target kLog{"vesk_client::nvdec"};
constexpr unsigned kLeastSurfaces = 4;

void pop_context(const NvidiaDriver& driver) {
  CUcontext popped = nullptr;
  (void)driver.cuCtxPopCurrent_v2(&popped);
}

DecoderState::Format format_of(const CUVIDEOFORMAT& video) {
  DecoderState::Format format{video.display_area.left,   video.display_area.top, video.display_area.right,
                              video.display_area.bottom, video.coded_width,      video.coded_height};
  const bool area = format.right > format.left && format.bottom > format.top;
  format.width = area ? static_cast<uint32_t>(format.right - format.left) : format.coded_width;
  format.height = area ? static_cast<uint32_t>(format.bottom - format.top) : format.coded_height;
  format.bit_depth_minus_8 = video.bit_depth_luma_minus8;
  return format;
}

CUVIDDECODECREATEINFO create_info(const DecoderState::Format& format, unsigned surfaces) {
  CUVIDDECODECREATEINFO info{};
  info.ulWidth = format.coded_width;
  info.ulHeight = format.coded_height;
  info.ulNumDecodeSurfaces = surfaces;
  info.CodecType = cudaVideoCodec_HEVC;
  info.ChromaFormat = cudaVideoChromaFormat_444;
  info.ulCreationFlags = cudaVideoCreate_PreferCUVID;
  info.bitDepthMinus8 = format.bit_depth_minus_8;
  info.ulMaxWidth = format.coded_width;
  info.ulMaxHeight = format.coded_height;
  info.display_area = {static_cast<short>(format.left), static_cast<short>(format.top),
                       static_cast<short>(format.right), static_cast<short>(format.bottom)};
  info.OutputFormat =
      format.bit_depth_minus_8 == 0 ? cudaVideoSurfaceFormat_YUV444 : cudaVideoSurfaceFormat_YUV444_16Bit;
  info.DeinterlaceMode = cudaVideoDeinterlaceMode_Weave;
  info.ulTargetWidth = format.width;
  info.ulTargetHeight = format.height;
  info.ulNumOutputSurfaces = 2;
  return info;
}

// The parser's callbacks never let a failure reach the driver: it becomes the packet's pending error and a 0.
int CUDAAPI on_sequence(void* user, CUVIDEOFORMAT* video) {
  auto& state = *static_cast<DecoderState*>(user);
  if (video->codec != cudaVideoCodec_HEVC) {
    state.pending_error = std::format("the stream is codec {} and this decoder takes HEVC", int(video->codec));
    return 0;
  }
  const unsigned depth = video->bit_depth_luma_minus8;
  if (depth != video->bit_depth_chroma_minus8 || (depth != 0 && depth != 2) ||
      video->chroma_format != cudaVideoChromaFormat_444) {
    state.pending_error =
        std::format("the stream is chroma format {} at {} bits; this decoder is for 4:4:4 at 8 or 10 bits",
                    int(video->chroma_format), depth + 8);
    return 0;
  }
  const DecoderState::Format format = format_of(*video);
  // The driver's surfaces and the picture read back into memory are sized by the stream's own parameter set.
  if (!within_largest_picture(format.coded_width, format.coded_height)) {
    state.pending_error = std::format("a {}x{} coded picture is larger than this client decodes", format.coded_width,
                                      format.coded_height);
    return 0;
  }
  const unsigned surfaces = std::max<unsigned>(video->min_num_decode_surfaces, kLeastSurfaces);
  if (state.decoder && format == state.format) return static_cast<int>(surfaces);
  if (state.decoder) state.driver.cuvidDestroyDecoder(std::exchange(state.decoder, nullptr));
  CUVIDDECODECREATEINFO info = create_info(format, surfaces);
  CUvideodecoder made = nullptr;
  const CUresult status = state.driver.cuvidCreateDecoder(&made, &info);
  if (status != CUDA_SUCCESS || !made) {
    state.pending_error = std::format("cuvidCreateDecoder failed: CUresult {} for {}x{}", int(status),
                                      format.coded_width, format.coded_height);
    return 0;
  }
  state.decoder = made;
  state.format = format;
  kLog.info(
      "nvdec: HEVC 4:4:4 decoder created",
      {{"width", format.coded_width}, {"height", format.coded_height}, {"surfaces", surfaces}, {"bits", depth + 8}});
  return static_cast<int>(surfaces);
}

int CUDAAPI on_decode_picture(void* user, CUVIDPICPARAMS* picture) {
  auto& state = *static_cast<DecoderState*>(user);
  if (!state.decoder) {
    state.pending_error = "a picture arrived before any sequence header";
    return 0;
  }
  if (const CUresult status = state.driver.cuvidDecodePicture(state.decoder, picture); status != CUDA_SUCCESS) {
    state.pending_error = std::format("cuvidDecodePicture failed: CUresult {}", int(status));
    return 0;
  }
  return 1;
}

int CUDAAPI on_display_picture(void* user, CUVIDPARSERDISPINFO* shown) {
  if (shown) static_cast<DecoderState*>(user)->display_queue.push_back(*shown);  // null: the end of the stream
  return 1;
}

// Tears down in the driver's order: pool-free state, parser and decoder inside the context, then the context.
void tear_down(DecoderState& state, CUvideoparser parser) {
  if (state.context && state.driver.cuCtxPushCurrent_v2(state.context->get()) == CUDA_SUCCESS) {
    if (state.pool) state.pool->release_slots(state.driver);
    if (parser) state.driver.cuvidDestroyVideoParser(parser);
    if (state.decoder) state.driver.cuvidDestroyDecoder(std::exchange(state.decoder, nullptr));
    pop_context(state.driver);
  }
  state.context.reset();
}

// Maps a decoded picture for copying out of it; the caller unmaps it at `address`.
struct MappedPicture {
  unsigned long long address = 0;
  unsigned pitch = 0;
};

Result<MappedPicture> map_picture(DecoderState& s, const CUVIDPARSERDISPINFO& picture) {
  CUVIDPROCPARAMS process{};
  process.progressive_frame = picture.progressive_frame;
  process.top_field_first = picture.top_field_first;
  MappedPicture mapped;
  if (const CUresult status =
          s.driver.cuvidMapVideoFrame64(s.decoder, picture.picture_index, &mapped.address, &mapped.pitch, &process);
      status != CUDA_SUCCESS) {
    return fail("cuvidMapVideoFrame failed: CUresult {}", int(status));
  }
  return mapped;
}

}  // namespace

Result<NvdecDecoder> NvdecDecoder::create() {
  auto state = std::make_unique<DecoderState>(TRY(NvidiaDriver::load()));
  auto device = TRY(open_cuda_device(state->driver));
  state->context.emplace(std::move(device.context));
  state->ordinal = device.ordinal;
  NvdecDecoder decoder(std::move(device.name), std::move(state));
  DecoderState& s = *decoder.state_;
  if (const CUresult status = s.driver.cuCtxPushCurrent_v2(s.context->get()); status != CUDA_SUCCESS) {
    return fail(cuda_failure("cuCtxPushCurrent", status));
  }
  CUVIDPARSERPARAMS params{};
  params.CodecType = cudaVideoCodec_HEVC;
  params.ulMaxNumDecodeSurfaces = kLeastSurfaces;
  params.ulClockRate = 1000;      // time stamps are the packets' milliseconds
  params.ulErrorThreshold = 100;  // decode pictures even when the parser finds errors in them
  params.ulMaxDisplayDelay = 0;
  params.pUserData = &s;
  params.pfnSequenceCallback = on_sequence;
  params.pfnDecodePicture = on_decode_picture;
  params.pfnDisplayPicture = on_display_picture;
  const CUresult status = s.driver.cuvidCreateVideoParser(&decoder.parser_, &params);
  pop_context(s.driver);
  if (status != CUDA_SUCCESS) return fail(cuda_failure("cuvidCreateVideoParser", status));
  kLog.info("hevc: NVDEC 4:4:4 decoder ready", {{"device", decoder.device_}});
  return decoder;
}

NvdecDecoder::~NvdecDecoder() {
  if (state_) tear_down(*state_, parser_);
}

std::optional<CUVIDPARSERDISPINFO> NvdecDecoder::parse_packet(const wire::EncodedPacket& packet) {
  DecoderState& s = *state_;
  if (s.driver.cuCtxPushCurrent_v2(s.context->get()) != CUDA_SUCCESS) return std::nullopt;
  s.display_queue.clear();
  s.pending_error.reset();
  CUVIDSOURCEDATAPACKET source{};
  source.flags = CUVID_PKT_TIMESTAMP | CUVID_PKT_ENDOFPICTURE;
  source.payload_size = static_cast<unsigned long>(packet.data.size());
  source.payload = packet.data.view().data();
  source.timestamp = static_cast<CUvideotimestamp>(packet.pts_ms);
  const CUresult status = s.driver.cuvidParseVideoData(parser_, &source);
  if (status != CUDA_SUCCESS || s.pending_error) {
    kLog.warn("nvdec: a packet did not decode",
              {{"result", int(status)}, {"reason", s.pending_error.value_or("the parser refused the packet")}});
    pop_context(s.driver);
    return std::nullopt;
  }
  if (s.display_queue.empty()) {
    pop_context(s.driver);
    return std::nullopt;
  }
  const CUVIDPARSERDISPINFO newest = s.display_queue.back();
  s.display_queue.clear();
  return newest;
}

DecodeResult NvdecDecoder::decode_to_memory(const wire::EncodedPacket& packet) {
  owner_.check();
  const auto picture = parse_packet(packet);
  if (!picture) return no_picture();
  const OnExit pop([&] { pop_context(state_->driver); });
  auto frame = copy_out(*picture, packet.pts_ms);
  if (!frame) {
    kLog.warn(std::format("nvdec: could not copy a decoded frame out: {}", frame.error()));
    return no_picture();
  }
  return std::move(*frame);
}

Result<> NvdecDecoder::enable_gpu_output() {
  owner_.check();
  DecoderState& s = *state_;
  if (s.pool) return {};
  CudaD3d11Device device = TRY(d3d11_device_for_cuda(s.driver, s.ordinal));
  s.pool.emplace(TRY(SharedTexturePool::create(std::move(device))));
  kLog.info("nvdec: decoded 4:4:4 frames stay on the GPU (shared Direct3D 11 textures)", {{"device", device_}});
  return {};
}

DecodeResult NvdecDecoder::decode_to_textures(const wire::EncodedPacket& packet) {
  owner_.check();
  const auto picture = parse_packet(packet);
  if (!picture) return no_picture();
  const OnExit pop([&] { pop_context(state_->driver); });
  auto frame = copy_to_textures(*picture, packet.pts_ms);
  if (!frame) {
    kLog.warn(std::format("nvdec: could not copy a decoded frame to its shared textures: {}", frame.error()));
    // The picture is still in its surface. A texture path that keeps failing (a device without shared handles)
    // must not leave the screen empty, so this one comes through memory; the next tries the textures again.
    auto read_back = copy_out(*picture, packet.pts_ms);
    if (!read_back) return no_picture();
    return std::move(*read_back);
  }
  return std::move(*frame);
}

Result<DecodedFrame> NvdecDecoder::copy_to_textures(const CUVIDPARSERDISPINFO& picture, uint64_t pts_ms) {
  DecoderState& s = *state_;
  if (!s.decoder) return fail("no decoder to map a frame from");
  if (!s.pool) return fail("the GPU output was not enabled");
  TRY(s.pool->ensure(s.driver, s.format.width, s.format.height, s.format.bit_depth_minus_8 != 0));
  const auto [address, pitch] = TRY(map_picture(s, picture));
  auto copied = s.pool->copy_in(s.driver, static_cast<CUdeviceptr>(address), pitch, pts_ms);
  const CUresult unmapped = s.driver.cuvidUnmapVideoFrame64(s.decoder, address);
  if (!copied) return fail(std::move(copied).error());
  if (unmapped != CUDA_SUCCESS) return fail("cuvidUnmapVideoFrame failed: CUresult {}", int(unmapped));
  if (*copied) return std::move(**copied);
  // Frames still queued or shown hold every slot: this one picture comes through memory rather than be lost.
  return TRY(copy_out(picture, pts_ms));
}

// NVDEC's planar 4:4:4 surface: Y, U and V planes one after the other, each starting on an even row.
Result<CpuFrame> NvdecDecoder::copy_out(const CUVIDPARSERDISPINFO& picture, uint64_t pts_ms) {
  DecoderState& s = *state_;
  if (!s.decoder) return fail("no decoder to map a frame from");
  kLog.debug("nvdec: what the parser says about this picture", {{"progressive", picture.progressive_frame},
                                                                {"top_field_first", picture.top_field_first},
                                                                {"repeat_first_field", picture.repeat_first_field}});
  const auto [address, pitch] = TRY(map_picture(s, picture));
  const uint32_t width = s.format.width, height = s.format.height;
  const size_t sample = s.format.bit_depth_minus_8 == 0 ? 1 : 2;
  const size_t row = width * sample, plane = row * height;
  const uint64_t chroma_offset = uint64_t((height + 1) & ~1u) * pitch;
  Bytes out(3 * plane, 0);
  s.u_plane.resize(plane);
  s.v_plane.resize(plane);
  uint8_t* targets[] = {out.data(), s.u_plane.data(), s.v_plane.data()};
  std::optional<Error> failed;
  for (int index = 0; index < 3 && !failed; ++index) {
    CUDA_MEMCPY2D copy{};
    copy.srcMemoryType = CU_MEMORYTYPE_DEVICE;
    copy.srcDevice = static_cast<CUdeviceptr>(address + index * chroma_offset);
    copy.srcPitch = pitch;
    copy.dstMemoryType = CU_MEMORYTYPE_HOST;
    copy.dstHost = targets[index];
    copy.dstPitch = row;
    copy.WidthInBytes = row;
    copy.Height = height;
    if (const CUresult status = s.driver.cuMemcpy2D_v2(&copy); status != CUDA_SUCCESS) {
      failed = cuda_failure("cuMemcpy2D", status);
    }
  }
  const CUresult unmapped = s.driver.cuvidUnmapVideoFrame64(s.decoder, address);
  if (failed) return fail(std::move(*failed));
  if (unmapped != CUDA_SUCCESS) return fail("cuvidUnmapVideoFrame failed: CUresult {}", int(unmapped));
  uint8_t* chroma = out.data() + plane;
  for (size_t i = 0; i < size_t{width} * height; ++i) {
    std::memcpy(chroma + 2 * i * sample, &s.u_plane[i * sample], sample);
    std::memcpy(chroma + (2 * i + 1) * sample, &s.v_plane[i * sample], sample);
  }
  return CpuFrame{std::move(out), pts_ms, width, height, sample == 1 ? FrameFormat::Nv24 : FrameFormat::P410};
}

}  // namespace tavrel::video::nvdec

namespace tavrel::video {

Result<std::unique_ptr<FullChromaDecoder>> open_nvdec_decoder(const DecodeSettings& settings) {
  // The GPU output is decided once, before the first picture, while zero-copy is allowed.
  struct Nvdec final : FullChromaDecoder {
    Nvdec(nvdec::NvdecDecoder opened, DecodeSettings settings)
        : decoder(std::move(opened)), settings(std::move(settings)) {}
    DecodeResult decode(const wire::EncodedPacket& packet) override {
      if (!gpu_output) gpu_output = zero_copy_enabled(settings) && enable();
      // A presenter that cannot open the textures turns every decoder to reading back.
      const bool on_gpu = *gpu_output && !zero_copy_refused();
      return on_gpu ? decoder.decode_to_textures(packet) : decoder.decode_to_memory(packet);
    }
    bool enable() {
      const Result<> enabled = decoder.enable_gpu_output();
      if (!enabled) {
        constexpr log::Target kStreamLog{"vesk_client"};
        kStreamLog.warn(
            std::format("hevc: 4:4:4 frames cannot stay on the GPU here, so they are copied through system memory: {}",
                        enabled.error()));
      }
      return enabled.has_value();
    }
    nvdec::NvdecDecoder decoder;
    DecodeSettings settings;
    std::optional<bool> gpu_output;
  };
  return std::make_unique<Nvdec>(TRY(nvdec::NvdecDecoder::create()), settings);
}

}  // namespace tavrel::video

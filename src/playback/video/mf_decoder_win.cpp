#include "playback/video/mf_decoder.hpp"

#include <windows.h>

#include <codecapi.h>
#include <d3d11.h>
#include <dxgi.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mftransform.h>

#include <atomic>
#include <cstring>
#include <format>

#include "common/base/log.hpp"
#include "common/base/scope.hpp"
#include "common/win/com.hpp"
#include "playback/video/annex_b.hpp"
#include "playback/video/decoder_device_win.hpp"
#include "playback/video/media_foundation_win.hpp"
#include "playback/video/mf_decoder_win.hpp"
#include "playback/video/surface_copy.hpp"
#include "playback/video/zero_copy.hpp"
#include "playback/video/zero_copy_pool_win.hpp"

namespace tavrel::video {
namespace {

using win::check_hr;
using win::ComPtr;

constexpr log::Target kLog{"vesk_client::h264"};

// The system's H.264 decoder transform.
constexpr GUID kH264DecoderClass = {0x62CE7E72, 0x4C71, 0x4D20, {0xB1, 0x5D, 0x45, 0x28, 0x31, 0xA8, 0x7D, 0x9D}};
constexpr GUID kLowLatencyMode = {0x9c27891a, 0xed7a, 0x40e1, {0x88, 0xe8, 0xb2, 0x27, 0x27, 0xa0, 0x24, 0xee}};

// A transform that keeps announcing new output types would otherwise hold the decode thread for good.
constexpr int kMostStreamChanges = 4;

const GUID& input_subtype(VideoCodec codec) {
  return codec == VideoCodec::Hevc ? MFVideoFormat_HEVC : MFVideoFormat_H264;
}

Error system_error(HRESULT result) { return os_error(static_cast<uint32_t>(result)); }

// The packet's own bytes as the transform's input: Media Foundation takes any buffer object, so the picture is
// not copied on its way in. The transform only reads it.
class PacketBuffer final : public IMFMediaBuffer {
 public:
  static ComPtr<IMFMediaBuffer> wrap(SharedBytes bytes) {
    ComPtr<IMFMediaBuffer> buffer;
    buffer.Attach(new PacketBuffer(std::move(bytes)));  // COM: the reference count owns it from here
    return buffer;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (id == IID_IUnknown || id == IID_IMFMediaBuffer) {
      *out = static_cast<IMFMediaBuffer*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Lock(BYTE** data, DWORD* most, DWORD* current) override {
    if (data == nullptr) return E_POINTER;
    *data = const_cast<BYTE*>(bytes_.data());
    if (most) *most = size();
    if (current) *current = length_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unlock() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* length) override {
    if (length == nullptr) return E_POINTER;
    *length = length_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD length) override {
    if (length > size()) return E_INVALIDARG;
    length_ = length;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* most) override {
    if (most == nullptr) return E_POINTER;
    *most = size();
    return S_OK;
  }

 private:
  explicit PacketBuffer(SharedBytes bytes) : bytes_(std::move(bytes)), length_(size()) {}
  ~PacketBuffer() = default;

  DWORD size() const { return static_cast<DWORD>(bytes_.size()); }

  SharedBytes bytes_;
  DWORD length_;
  std::atomic<ULONG> references_{1};
};

Result<std::string> adapter_vendor(ID3D11Device* device) {
  ComPtr<IDXGIDevice> dxgi;
  TRY(check_hr(device->QueryInterface(IID_PPV_ARGS(&dxgi))), "IDXGIDevice");
  ComPtr<IDXGIAdapter> adapter;
  TRY(check_hr(dxgi->GetAdapter(&adapter)), "GetAdapter");
  DXGI_ADAPTER_DESC description{};
  TRY(check_hr(adapter->GetDesc(&description)), "GetDesc");
  return std::string(gpu_vendor_name(description.VendorId));
}

Result<ComPtr<IMFTransform>> create_hevc_transform() {
  const MFT_REGISTER_TYPE_INFO input{MFMediaType_Video, MFVideoFormat_HEVC};
  IMFActivate** found = nullptr;
  UINT32 count = 0;
  const mf::Functions* mf = TRY(mf::functions());
  const HRESULT listed = mf->enum_transforms(
      MFT_CATEGORY_VIDEO_DECODER, MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER, &input,
      nullptr, &found, &count);
  if (FAILED(listed)) return fail("no hardware HEVC decoder registered: {}", system_error(listed));
  const OnExit free_list([&] {
    for (UINT32 i = 0; i < count; ++i) {
      if (found[i]) found[i]->Release();
    }
    CoTaskMemFree(found);
  });
  if (found == nullptr || count == 0) {
    return fail(
        "no hardware HEVC decoder on this machine. Windows does not ship one; it comes with the HEVC Video "
        "Extensions package");
  }
  if (found[0] == nullptr) return fail("HEVC decoder enumeration returned an empty entry");
  ComPtr<IMFTransform> transform;
  const HRESULT activated = found[0]->ActivateObject(IID_PPV_ARGS(&transform));
  if (FAILED(activated) || !transform) return fail("HEVC decoder failed to activate: {}", system_error(activated));
  kLog.info("hevc: activated a hardware Media Foundation decoder");
  return transform;
}

Result<ComPtr<IMFTransform>> create_transform(VideoCodec codec) {
  if (codec == VideoCodec::Hevc) return create_hevc_transform();
  if (codec != VideoCodec::H264) return fail("no Media Foundation decoder for {}", debug_name(codec));
  return create_h264_transform();
}

// Hardware decoding when the transform takes a device; every problem here falls back to the CPU with a warning.
std::optional<DecoderDevice> offer_device(IMFTransform* transform, bool d3d11_aware, const DecodeSettings& settings) {
  const bool forced_software = settings.h264_force_software;
  if (!d3d11_aware || forced_software) {
    if (forced_software) {
      kLog.warn(
          "h264: VESK_H264_FORCE_SOFTWARE set - ignoring available hardware decode, forcing the CPU fallback path "
          "deliberately");
    }
    kLog.warn("h264: decoder is not D3D11-aware; decoding on the CPU");
    return std::nullopt;
  }
  auto made = shared_decoder_device();
  if (!made) {
    kLog.warn(std::format("h264: no DXVA device ({}); decoding on the CPU", made.error()));
    return std::nullopt;
  }
  const HRESULT taken =
      transform->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(made->manager.Get()));
  if (FAILED(taken)) {
    kLog.warn(std::format("h264: MFT refused the D3D manager ({}); decoding on the CPU", system_error(taken)));
    return std::nullopt;
  }
  if (auto vendor = adapter_vendor(made->device.Get())) made->vendor = std::move(*vendor);
  kLog.info("h264: DXVA hardware decode enabled", {{"vendor", made->vendor.value_or("unknown vendor")}});
  return std::move(*made);
}

Result<ComPtr<IMFMediaType>> video_type(VideoCodec codec) {
  const mf::Functions* mf = TRY(mf::functions());
  ComPtr<IMFMediaType> type;
  TRY(check_hr(mf->create_media_type(&type)));
  TRY(check_hr(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)));
  TRY(check_hr(type->SetGUID(MF_MT_SUBTYPE, input_subtype(codec))));
  return type;
}

}  // namespace

struct MfDecoder::State {
  VideoCodec codec = VideoCodec::H264;
  ComPtr<IMFTransform> transform;
  std::optional<DecoderDevice> d3d;
  FrameFormat format = FrameFormat::Nv12;
  uint32_t out_width = 0;
  uint32_t out_height = 0;
  uint32_t stream_width = 0;
  uint32_t stream_height = 0;
  bool ten_bit = false;
  bool output_ready = false;
  bool profile_seen = false;
  bool unsupported = false;
  bool dxgi_backed = false;
  bool zero_copy_allowed = false;
  bool zero_copy_failed = false;                   // once, for the decoder's life
  std::shared_ptr<const ZeroCopyRefusal> refusal;  // the presenter's say; none where no presenter shows the pictures
  std::shared_ptr<FrameBuffers> buffers;           // the window's, which its shown pictures come back to
  bool short_surface_told = false;
  DecodeCost cost{DecodeCost::Clock::now()};
  ZeroCopyPool pool;

  Result<> negotiate_output();
  void set_input_size(uint32_t width, uint32_t height);
  bool check_profile(ByteView packet);
  void follow_bit_depth(ByteView packet);
  Result<ComPtr<IMFSample>> input_sample(const wire::EncodedPacket& packet) const;
  HRESULT feed(IMFSample* sample);
  Result<std::optional<DecodedFrame>> drain_output(uint64_t pts_ms);
  std::optional<TextureFrame> keep_on_gpu(IMFSample* sample, uint64_t pts_ms);
  void report_cost();
  Result<std::optional<ComPtr<IMFSample>>> process_output();
  Result<CpuFrame> read_back(IMFSample* sample, uint64_t pts_ms);
  Bytes picture_memory(uint32_t width, uint32_t height) const;
};

MfDecoder::MfDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
MfDecoder::MfDecoder(MfDecoder&&) noexcept = default;
MfDecoder& MfDecoder::operator=(MfDecoder&&) noexcept = default;
MfDecoder::~MfDecoder() = default;  // Media Foundation stays started for the process

IMFTransform* transform_of(const MfDecoder& decoder) { return decoder.state().transform.Get(); }

bool MfDecoder::hardware() const { return state_->d3d.has_value(); }
std::optional<std::string> MfDecoder::vendor() const { return state_->d3d ? state_->d3d->vendor : std::nullopt; }

Result<ComPtr<IMFTransform>> create_h264_transform() {
  ComPtr<IMFTransform> transform;
  const HRESULT created = CoCreateInstance(kH264DecoderClass, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&transform));
  if (FAILED(created) || !transform) return fail("H.264 decoder MFT unavailable: {}", system_error(created));
  return transform;
}

Result<MfDecoder> MfDecoder::open(VideoCodec codec, const DecodeSettings& settings,
                                  std::shared_ptr<const ZeroCopyRefusal> refusal,
                                  std::shared_ptr<FrameBuffers> buffers) {
  (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // whatever apartment the thread is in serves
  TRY(mf::functions());
  return adopt_transform(codec, TRY(create_transform(codec)), settings, std::move(refusal), std::move(buffers));
}

bool MfDecoder::opens(VideoCodec codec, const DecodeSettings& settings) {
  if (codec != VideoCodec::H264) return open(codec, settings, nullptr).has_value();
  (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (!mf::functions()) return false;
  const auto transform = create_transform(codec);
  if (!transform) return false;
  const auto input = video_type(codec);
  return input && SUCCEEDED((*transform)->SetInputType(0, input->Get(), 0));
}

Result<MfDecoder> adopt_transform(VideoCodec codec, win::ComPtr<IMFTransform> transform, const DecodeSettings& settings,
                                  std::shared_ptr<const ZeroCopyRefusal> refusal,
                                  std::shared_ptr<FrameBuffers> buffers) {
  auto state = std::make_unique<MfDecoder::State>();
  state->codec = codec;
  state->transform = std::move(transform);
  state->refusal = std::move(refusal);
  state->buffers = std::move(buffers);

  bool d3d11_aware = false;
  ComPtr<IMFAttributes> attributes;
  if (SUCCEEDED(state->transform->GetAttributes(&attributes)) && attributes) {
    (void)attributes->SetUINT32(kLowLatencyMode, TRUE);
    UINT32 aware = 0;
    d3d11_aware = SUCCEEDED(attributes->GetUINT32(MF_SA_D3D11_AWARE, &aware)) && aware != 0;
  }
  state->d3d = offer_device(state->transform.Get(), d3d11_aware, settings);
  state->zero_copy_allowed = state->d3d && zero_copy_enabled(settings);

  const ComPtr<IMFMediaType> input = TRY(video_type(codec));
  if (const HRESULT set = state->transform->SetInputType(0, input.Get(), 0); FAILED(set)) {
    return fail("{} input type refused: {}", debug_name(codec), system_error(set));
  }
  (void)state->negotiate_output();  // the transform may not know its output before the first SPS
  return MfDecoder(std::move(state));
}

Result<> MfDecoder::State::negotiate_output() {
  std::vector<GUID> wanted{MFVideoFormat_NV12};
  if (ten_bit) wanted.insert(wanted.begin(), MFVideoFormat_P010);
  for (const GUID& subtype : wanted) {
    for (DWORD index = 0;; ++index) {
      ComPtr<IMFMediaType> offered;
      if (FAILED(transform->GetOutputAvailableType(0, index, &offered))) break;
      GUID offered_subtype{};
      TRY(check_hr(offered->GetGUID(MF_MT_SUBTYPE, &offered_subtype)));
      if (offered_subtype != subtype) continue;
      TRY(check_hr(transform->SetOutputType(0, offered.Get(), 0)));
      UINT64 size = 0;
      TRY(check_hr(offered->GetUINT64(MF_MT_FRAME_SIZE, &size)));
      out_width = static_cast<uint32_t>(size >> 32);
      out_height = static_cast<uint32_t>(size & 0xFFFFFFFF);
      // Each picture is copied into memory of this size, which the stream's parameter sets chose: a larger one
      // ends this stream's decoding.
      if (!within_largest_picture(out_width, out_height)) {
        unsupported = true;
        return fail("a {}x{} picture is larger than this client decodes", out_width, out_height);
      }
      format = subtype == MFVideoFormat_P010 ? FrameFormat::P010 : FrameFormat::Nv12;
      output_ready = true;
      kLog.info("decoder: output type negotiated", {{"codec", debug_name(codec)},
                                                    {"format", format_name(format)},
                                                    {"width", out_width},
                                                    {"height", out_height}});
      return {};
    }
  }
  return fail("no usable output type offered (wanted {}), for a {} stream", ten_bit ? "P010 or NV12" : "NV12",
              debug_name(codec));
}

void MfDecoder::State::set_input_size(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || output_ready) return;
  auto type = video_type(codec);
  if (!type) return;
  if (FAILED((*type)->SetUINT64(MF_MT_FRAME_SIZE, (UINT64{width} << 32) | height))) return;
  if (ten_bit) (void)(*type)->SetUINT32(MF_MT_MPEG2_PROFILE, 2);  // HEVC Main 10
  if (FAILED(transform->SetInputType(0, type->Get(), 0))) return;
  if (auto negotiated = negotiate_output(); !negotiated) {
    kLog.debug(std::format("no output type yet: {}", negotiated.error()), {{"codec", debug_name(codec)}});
  }
}

// False when the stream's H.264 profile is one that Media Foundation cannot decode, which latches.
bool MfDecoder::State::check_profile(ByteView packet) {
  if (profile_seen) return true;
  const auto profile = find_h264_profile(packet);
  if (!profile) return true;
  profile_seen = true;
  const std::string_view name = h264_profile_name(profile->profile_idc);
  kLog.info(std::format("h264: stream is {} (profile_idc={}, level {}.{})", name, profile->profile_idc,
                        profile->level_idc / 10, profile->level_idc % 10));
  if (media_foundation_decodes_profile(profile->profile_idc)) return true;
  kLog.error(std::format(
      "h264: profile_idc={} ({}) cannot be decoded by Media Foundation - it supports Baseline/Main/High, 4:2:0 "
      "chroma only. Hardware decoders (NVDEC, AMD VCN, Intel QuickSync) are 4:2:0 for H.264 as well. Re-encode the "
      "stream as High 4:2:0 on the host.",
      profile->profile_idc, name));
  unsupported = true;
  return false;
}

void MfDecoder::State::follow_bit_depth(ByteView packet) {
  if (codec != VideoCodec::Hevc) return;
  const auto units = annexb::split_nal_units(packet);
  if (!annexb::hevc_parameter_sets(units).sps) return;
  const bool main10 = annexb::hevc_is_main10(units);
  if (main10 == ten_bit) return;
  kLog.info("decoder: stream bit depth changed, renegotiating output",
            {{"from_ten_bit", ten_bit}, {"to_ten_bit", main10}});
  ten_bit = main10;
  output_ready = false;
}

Result<ComPtr<IMFSample>> MfDecoder::State::input_sample(const wire::EncodedPacket& packet) const {
  const mf::Functions* mf = TRY(mf::functions());
  ComPtr<IMFSample> sample;
  TRY(check_hr(mf->create_sample(&sample)));
  TRY(check_hr(sample->AddBuffer(PacketBuffer::wrap(packet.data).Get())));
  (void)sample->SetSampleTime(static_cast<LONGLONG>(packet.pts_ms) * 10000);  // in 100 ns
  return sample;
}

DecodeResult MfDecoder::decode(const wire::EncodedPacket& packet) {
  State& s = *state_;
  if (s.unsupported) return no_picture();
  if (packet.width >= 2 && packet.height >= 2) {
    s.stream_width = packet.width;
    s.stream_height = packet.height;
  }
  if (s.codec == VideoCodec::H264 && !s.check_profile(packet.data.view())) return no_picture();
  auto sample = s.input_sample(packet);
  if (!sample) return no_picture();
  s.follow_bit_depth(packet.data.view());
  s.set_input_size(packet.width, packet.height);

  // A transform that holds a finished picture takes no more input until it is drained: that picture is this
  // packet's one output, and the input goes in after it.
  std::optional<DecodedFrame> picture;
  HRESULT fed = s.transform->ProcessInput(0, sample->Get(), 0);
  if (fed == MF_E_NOTACCEPTING) {
    auto drained = s.drain_output(packet.pts_ms);
    if (!drained) kLog.warn(std::format("decode failed: {}", drained.error()), {{"codec", debug_name(s.codec)}});
    if (drained) picture = std::move(*drained);
    fed = s.transform->ProcessInput(0, sample->Get(), 0);
  }
  if (FAILED(fed)) {
    kLog.warn(std::format("ProcessInput failed: {}", system_error(fed)), {{"codec", debug_name(s.codec)}});
    if (picture) return std::move(*picture);
    return no_picture();
  }
  if (picture) return std::move(*picture);

  auto drained = s.drain_output(packet.pts_ms);
  if (!drained) {
    kLog.warn(std::format("decode failed: {}", drained.error()), {{"codec", debug_name(s.codec)}});
    return no_picture();
  }
  if (!*drained) return no_picture();
  return std::move(**drained);
}

// One output sample, or none while the transform wants more input. Output-type changes are followed, a bounded
// number of times.
Result<std::optional<ComPtr<IMFSample>>> MfDecoder::State::process_output() {
  for (int change = 0; change <= kMostStreamChanges; ++change) {
    MFT_OUTPUT_STREAM_INFO info{};
    TRY(check_hr(transform->GetOutputStreamInfo(0, &info)), "GetOutputStreamInfo");
    ComPtr<IMFSample> provided;
    if ((info.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES) == 0) {
      const mf::Functions* mf = TRY(mf::functions());
      ComPtr<IMFMediaBuffer> buffer;
      TRY(check_hr(mf->create_memory_buffer(std::max<DWORD>(info.cbSize, 1), &buffer)), "MFCreateMemoryBuffer");
      TRY(check_hr(mf->create_sample(&provided)), "MFCreateSample");
      TRY(check_hr(provided->AddBuffer(buffer.Get())), "AddBuffer");
    }
    MFT_OUTPUT_DATA_BUFFER output{0, provided.Get(), 0, nullptr};
    DWORD status = 0;
    const HRESULT result = transform->ProcessOutput(0, 1, &output, &status);
    if (output.pEvents) output.pEvents->Release();
    // A sample the transform made is ours to release; one we provided we hold already.
    ComPtr<IMFSample> sample;
    if (provided) {
      sample = provided;
    } else {
      sample.Attach(output.pSample);
    }
    if (result == MF_E_TRANSFORM_STREAM_CHANGE) {
      TRY(negotiate_output());
      continue;
    }
    if (result == MF_E_TRANSFORM_NEED_MORE_INPUT) return std::nullopt;
    if (FAILED(result)) {
      (void)transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, 0);
      return fail("ProcessOutput failed: {}", system_error(result));
    }
    if (!sample) return fail("no output sample");
    return sample;
  }
  return fail("the decoder changed its output type {} times for one picture", kMostStreamChanges + 1);
}

Result<std::optional<DecodedFrame>> MfDecoder::State::drain_output(uint64_t pts_ms) {
  const auto sample = TRY(process_output());
  if (!sample) return std::nullopt;
  if (auto texture = keep_on_gpu(sample->Get(), pts_ms)) {
    report_cost();
    return std::move(*texture);
  }
  return TRY(read_back(sample->Get(), pts_ms));
}

void MfDecoder::State::report_cost() {
  const auto report = cost.count_picture(DecodeCost::Clock::now());
  if (!report) return;
  kLog.info("decode cost split: readback is GPU->CPU, gpu_copy is the GPU-local copy the zero-copy path pays instead",
            {{"readback_ms", std::format("{:.1f}", report->readback_ms)},
             {"convert_ms", std::format("{:.1f}", report->convert_ms)},
             {"gpu_copy_ms", std::format("{:.1f}", report->gpu_copy_ms)},
             {"zero_copy", zero_copy_allowed && !zero_copy_failed},
             {"dxgi_backed", dxgi_backed},
             {"frames", report->frames},
             {"codec", debug_name(codec)}});
}

// A picture in a Direct3D texture goes into the zero-copy pool. Any failure there turns this decoder to reading
// back for good; the picture that met it is read back too.
std::optional<TextureFrame> MfDecoder::State::keep_on_gpu(IMFSample* sample, uint64_t pts_ms) {
  if (!zero_copy_allowed || zero_copy_failed || !d3d) return std::nullopt;
  if (refusal && refusal->refused()) {
    zero_copy_failed = true;  // the presenter could not open the pool's textures
    return std::nullopt;
  }
  ComPtr<IMFMediaBuffer> buffer;
  ComPtr<IMFDXGIBuffer> dxgi;
  if (FAILED(sample->GetBufferByIndex(0, &buffer)) || FAILED(buffer.As(&dxgi))) return std::nullopt;
  dxgi_backed = true;
  auto copied = pool.copy_in(d3d->device.Get(), dxgi.Get(), stream_width, stream_height, codec, format, pts_ms, cost);
  if (copied) return std::move(*copied);
  zero_copy_failed = true;
  kLog.warn(
      "zero-copy decode failed; falling back to the GPU->CPU readback                              for the rest of "
      "this session",
      {{"error", copied.error()}});
  return std::nullopt;
}

namespace {

// A locked 2-D surface: its first row, its pitch, and the bytes from that row to the buffer's end.
struct LockedSurface {
  BYTE* first_line = nullptr;
  LONG pitch = 0;
  uint64_t length = 0;
};

LockedSurface locked_within(BYTE* first_line, LONG pitch, BYTE* start, uint64_t length) {
  const bool inside = first_line >= start && first_line <= start + length;
  return {first_line, pitch, inside ? length - static_cast<uint64_t>(first_line - start) : 0};
}

// Windows' own buffers say how long they are as they are locked; an older one is taken at its largest length.
Result<LockedSurface> lock_surface(IMFMediaBuffer* buffer, IMF2DBuffer* surface) {
  BYTE* first_line = nullptr;
  LONG pitch = 0;
  ComPtr<IMF2DBuffer2> sized;
  if (SUCCEEDED(surface->QueryInterface(IID_PPV_ARGS(&sized)))) {
    BYTE* start = nullptr;
    DWORD length = 0;
    TRY(check_hr(sized->Lock2DSize(MF2DBuffer_LockFlags_Read, &first_line, &pitch, &start, &length)), "Lock2DSize");
    return locked_within(first_line, pitch, start, length);
  }
  DWORD most = 0;
  TRY(check_hr(buffer->GetMaxLength(&most)), "GetMaxLength");
  TRY(check_hr(surface->Lock2D(&first_line, &pitch)), "Lock2D");
  return LockedSurface{first_line, pitch, most};
}

}  // namespace

// A shown picture's memory to read the next into, rather than a fresh picture's worth that the system maps and
// zeroes for every picture while the shown ones wait unused.
Bytes MfDecoder::State::picture_memory(uint32_t width, uint32_t height) const {
  if (!buffers) return {};
  const auto size = frame_bytes(format, std::min(width, out_width), std::min(height, out_height));
  return size ? buffers->take(*size) : Bytes{};
}

Result<CpuFrame> MfDecoder::State::read_back(IMFSample* sample, uint64_t pts_ms) {
  ComPtr<IMFMediaBuffer> buffer;
  TRY(check_hr(sample->ConvertToContiguousBuffer(&buffer)), "ConvertToContiguousBuffer");
  ComPtr<IMFDXGIBuffer> dxgi;
  dxgi_backed = SUCCEEDED(buffer.As(&dxgi));
  const auto [width, height] = visible_size(stream_width, stream_height, out_width, out_height);

  ComPtr<IMF2DBuffer> surface;
  if (SUCCEEDED(buffer.As(&surface))) {
    const auto locking = DecodeCost::Clock::now();
    const LockedSurface locked = TRY(lock_surface(buffer.Get(), surface.Get()));
    const auto copying = DecodeCost::Clock::now();
    // The negotiated size says how much to read, the buffer how much there is: a transform whose surface is
    // smaller than its type leaves the rest of the picture black rather than be read past its end.
    const uint64_t magnitude = static_cast<uint64_t>(locked.pitch < 0 ? -int64_t{locked.pitch} : int64_t{locked.pitch});
    const uint64_t wanted = out_height * magnitude * 3 / 2;
    if (locked.length < wanted && !std::exchange(short_surface_told, true)) {
      kLog.warn("decoder: a picture's surface holds less than its type says; the rest is drawn black",
                {{"holds", locked.length}, {"wanted", wanted}, {"codec", debug_name(codec)}});
    }
    const ByteView source(locked.first_line, std::min(wanted, locked.length));
    CpuFrame frame = copy_nv12_planes(source, {out_width, out_height, width, height, magnitude}, format, pts_ms,
                                      picture_memory(width, height));
    cost.add_readback(copying - locking);
    cost.add_convert(DecodeCost::Clock::now() - copying);
    TRY(check_hr(surface->Unlock2D()), "Unlock2D");
    report_cost();
    return frame;
  }
  BYTE* data = nullptr;
  DWORD length = 0;
  TRY(check_hr(buffer->Lock(&data, nullptr, &length)), "Lock");
  CpuFrame frame = copy_nv12_planes(ByteView(data, length), {out_width, out_height, width, height, out_width}, format,
                                    pts_ms, picture_memory(width, height));
  TRY(check_hr(buffer->Unlock()), "Unlock");
  return frame;
}

}  // namespace tavrel::video

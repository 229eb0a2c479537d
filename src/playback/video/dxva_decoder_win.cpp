#include "playback/video/dxva_decoder_win.hpp"

#include <cstring>
#include <format>

#include "common/base/log.hpp"
#include "playback/video/annex_b.hpp"
#include "playback/video/full_chroma_decoder.hpp"

namespace tavrel::video::dxva {
namespace {

constexpr log::Target kLog{"vesk_client::dxva_hevc::decoder"};

// DXVA_NoEncrypt; an all-zero GUID means the same.
constexpr GUID kNoEncryption = {0x1B81BED0, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}};
constexpr GUID kNoGuid{};

constexpr HRESULT kPending = static_cast<HRESULT>(0x8000000A);  // E_PENDING: the accelerator is still busy
constexpr int kPendingRetries = 200;

constexpr D3D11_VIDEO_DECODER_BUFFER_TYPE kPictureParameters = D3D11_VIDEO_DECODER_BUFFER_PICTURE_PARAMETERS;
constexpr D3D11_VIDEO_DECODER_BUFFER_TYPE kQuantMatrix = D3D11_VIDEO_DECODER_BUFFER_INVERSE_QUANTIZATION_MATRIX;
constexpr D3D11_VIDEO_DECODER_BUFFER_TYPE kSliceControl = D3D11_VIDEO_DECODER_BUFFER_SLICE_CONTROL;
constexpr D3D11_VIDEO_DECODER_BUFFER_TYPE kBitstream = D3D11_VIDEO_DECODER_BUFFER_BITSTREAM;

struct Profile {
  const GUID* guid;
  DXGI_FORMAT format;
};
Profile profile_of(bool ten_bit) {
  return ten_bit ? Profile{&kHevcMain444_10, DXGI_FORMAT_Y410} : Profile{&kHevcMain444, DXGI_FORMAT_AYUV};
}

Error failed(HRESULT result, std::string step) {
  return os_error(static_cast<uint32_t>(result)).context(std::move(step));
}

uint8_t nal_type(ByteView unit) { return static_cast<uint8_t>(unit[0] >> 1 & 0x3F); }
uint8_t temporal_id(ByteView unit) {
  const uint8_t plus1 = unit[1] & 7;
  return plus1 == 0 ? 0 : static_cast<uint8_t>(plus1 - 1);
}

Result<D3D11_VIDEO_DECODER_CONFIG> short_slice_config(ID3D11VideoDevice* video, const D3D11_VIDEO_DECODER_DESC& desc,
                                                      const std::string& adapter) {
  UINT count = 0;
  if (const HRESULT got = video->GetVideoDecoderConfigCount(&desc, &count); FAILED(got)) {
    return fail(failed(got, "GetVideoDecoderConfigCount"));
  }
  for (UINT index = 0; index < count; ++index) {
    D3D11_VIDEO_DECODER_CONFIG config{};
    if (FAILED(video->GetVideoDecoderConfig(&desc, index, &config))) continue;
    const GUID& encryption = config.guidConfigBitstreamEncryption;
    if (config.ConfigBitstreamRaw == 1 && (IsEqualGUID(encryption, kNoEncryption) || IsEqualGUID(encryption, kNoGuid)))
      return config;
  }
  return fail("{}: no short-slice HEVC 4:4:4 decoder configuration", adapter);
}

Result<win::ComPtr<ID3D11Texture2D>> make_texture(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc,
                                                  std::string_view step, std::string_view missing) {
  win::ComPtr<ID3D11Texture2D> texture;
  if (const HRESULT made = device->CreateTexture2D(&desc, nullptr, &texture); FAILED(made)) {
    return fail(failed(made, std::string(step)));
  }
  if (!texture) return fail(Error(std::string(missing)));
  return texture;
}

}  // namespace

Result<DxvaHevcDecoder> DxvaHevcDecoder::open(const std::optional<std::string>& adapter_filter) {
  return create(TRY(choose_adapter(adapter_filter)));
}

Result<DxvaHevcDecoder> DxvaHevcDecoder::create(ChosenAdapter chosen) {
  DxvaHevcDecoder decoder(std::move(chosen));
  decoder.adapter_.device->GetImmediateContext(&decoder.context_);
  if (!decoder.context_) return fail("GetImmediateContext");
  if (const HRESULT got = decoder.context_.As(&decoder.video_context_); FAILED(got) || !decoder.video_context_) {
    return fail(failed(FAILED(got) ? got : E_NOINTERFACE, "no ID3D11VideoContext"));
  }
  kLog.info("dxva: HEVC 4:4:4 decoder ready",
            {{"adapter", decoder.adapter_.adapter}, {"ten_bit", decoder.adapter_.ten_bit}});
  return decoder;
}

DecodeResult DxvaHevcDecoder::decode(const wire::EncodedPacket& packet) {
  owner_.check();
  auto picture = decode_picture(packet.data.view(), packet.pts_ms);
  if (picture && *picture) return std::move(**picture);
  if (picture) return no_picture(kNothingYet);
  reset_references();
  kLog.warn(std::format("dxva: a 4:4:4 picture did not decode: {}", picture.error()));
  return no_picture(0);
}

void DxvaHevcDecoder::reset_references() {
  if (session_) session_->references.clear();
  started_ = false;
  previous_poc_.reset();
}

Result<std::optional<DxvaHevcDecoder::PacketSlices>> DxvaHevcDecoder::read_packet(ByteView packet) {
  std::optional<PacketSlices> slices;
  for (ByteView unit : annexb::split_nal_units(packet)) {
    if (unit.size() < 2) continue;
    const uint8_t type = nal_type(unit);
    if (type == 32 || type == 33 || type == 34) {
      const auto parsed = type == 32   ? parser_.parse_vps(unit)
                          : type == 33 ? parser_.parse_sps(unit)
                                       : parser_.parse_pps(unit);
      if (!parsed) return fail("{}: {}", type == 32 ? "VPS" : type == 33 ? "SPS" : "PPS", parsed.error());
      continue;
    }
    if (type >= 32) continue;
    if (!slices) {
      auto header = parser_.parse_slice_header(unit);
      if (!header) return fail("slice header: {}", header.error());
      slices.emplace(PacketSlices{std::move(*header), temporal_id(unit), {}});
    }
    slices->units.push_back(unit);
  }
  return slices;
}

Result<std::optional<CpuFrame>> DxvaHevcDecoder::decode_picture(ByteView packet, uint64_t pts_ms) {
  const std::optional<PacketSlices> slices = TRY(read_packet(packet));
  if (!slices) return std::nullopt;
  const hevc::SliceHeader& slice = slices->first;
  const hevc::Pps* pps = parser_.pps(slice.slice_pic_parameter_set_id);
  const hevc::Sps* sps = pps ? parser_.sps_of(*pps) : nullptr;
  if (!sps) return fail("a slice names a PPS never sent");
  auto format = stream_format(*sps);
  if (!format) return fail(Error(std::move(format).error()));
  TRY(ensure_session(*format));

  const RandomAccess access = random_access(slice.nal_unit_type, started_);
  if (!access.point && !started_) {
    return fail("waiting for a keyframe: a picture before any random access point cannot be decoded");
  }
  const uint32_t max_lsb = sps->max_pic_order_cnt_lsb();
  const uint32_t lsb = slice.slice_pic_order_cnt_lsb;
  const int32_t msb = pic_order_cnt_msb(lsb, max_lsb, previous_poc_, access.reset);
  const int32_t poc = msb + static_cast<int32_t>(lsb);
  auto lists = slice_rps_pocs(*sps, slice, poc);
  if (!lists) return fail(Error(std::move(lists).error()));
  const ReferenceSet references = update_references(session_->references, *lists, max_lsb, access.reset);
  if (references.missing != 0) {
    return fail("{} reference picture(s) this picture predicts from were never decoded", references.missing);
  }
  const auto surface = free_surface(session_->references, session_->format.surfaces);
  if (!surface) return fail("no free decoder surface");
  status_counter_ = next_status_number(status_counter_);

  const CurrentPicture current{poc, status_counter_, *surface, slice.irap(), slice.idr()};
  const PictureParameters parameters = picture_parameters(*sps, *pps, slice, current, references);
  const std::optional<QuantMatrix> matrix = quant_matrix(*sps, *pps);
  const Bitstream bitstream = build_bitstream(slices->units);
  TRY(begin_frame(session_->output_views[*surface].Get()));
  const Result<> submitted = submit(parameters, matrix, bitstream);
  const HRESULT ended = video_context_->DecoderEndFrame(session_->decoder.Get());
  if (!submitted) return fail(submitted.error());
  if (FAILED(ended)) return fail(failed(ended, "DecoderEndFrame"));

  insert_reference(session_->references, poc, *surface);
  started_ = true;
  if (anchors_poc(slice.nal_unit_type, slices->temporal_id)) previous_poc_ = PocAnchor{lsb, msb};
  return TRY(read_back(*surface, pts_ms));
}

Result<> DxvaHevcDecoder::begin_frame(ID3D11VideoDecoderOutputView* view) {
  for (int sleeps = 0;; ++sleeps) {
    const HRESULT begun = video_context_->DecoderBeginFrame(session_->decoder.Get(), view, 0, nullptr);
    if (SUCCEEDED(begun)) return {};
    if (begun != kPending || sleeps == kPendingRetries) return fail(failed(begun, "DecoderBeginFrame"));
    Sleep(1);
  }
}

Result<> DxvaHevcDecoder::submit(const PictureParameters& parameters, const std::optional<QuantMatrix>& matrix,
                                 const Bitstream& bitstream) {
  ID3D11VideoContext* video = video_context_.Get();
  ID3D11VideoDecoder* decoder = session_->decoder.Get();
  std::vector<D3D11_VIDEO_DECODER_BUFFER_DESC> descriptions;
  TRY(upload_buffer(video, decoder, descriptions, kPictureParameters, parameters, 0));
  if (matrix) TRY(upload_buffer(video, decoder, descriptions, kQuantMatrix, *matrix, 0));
  TRY(upload_buffer(video, decoder, descriptions, kSliceControl, bitstream.slice_control, bitstream.slices));
  TRY(upload_buffer(video, decoder, descriptions, kBitstream, bitstream.bytes, bitstream.slices));
  if (const HRESULT submitted =
          video->SubmitDecoderBuffers(decoder, static_cast<UINT>(descriptions.size()), descriptions.data());
      FAILED(submitted)) {
    return fail(failed(submitted, "SubmitDecoderBuffers"));
  }
  return {};
}

Result<> upload_buffer(ID3D11VideoContext* video_context, ID3D11VideoDecoder* decoder,
                       std::vector<D3D11_VIDEO_DECODER_BUFFER_DESC>& descriptions, D3D11_VIDEO_DECODER_BUFFER_TYPE type,
                       ByteView bytes, uint32_t count) {
  const int number = static_cast<int>(type);
  UINT size = 0;
  void* buffer = nullptr;
  if (const HRESULT got = video_context->GetDecoderBuffer(decoder, type, &size, &buffer); FAILED(got)) {
    return fail(failed(got, std::format("GetDecoderBuffer {}", number)));
  }
  if (size < bytes.size() || !buffer) {
    (void)video_context->ReleaseDecoderBuffer(decoder, type);
    return fail("decoder buffer {} holds {} bytes, {} needed", number, buffer ? size : 0, bytes.size());
  }
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  if (const HRESULT released = video_context->ReleaseDecoderBuffer(decoder, type); FAILED(released)) {
    return fail(failed(released, std::format("ReleaseDecoderBuffer {}", number)));
  }
  D3D11_VIDEO_DECODER_BUFFER_DESC description{};
  description.BufferType = type;
  description.DataSize = static_cast<UINT>(bytes.size());
  description.NumMBsInBuffer = count;
  descriptions.push_back(description);
  return {};
}

Result<CpuFrame> DxvaHevcDecoder::read_back(uint8_t surface, uint64_t pts_ms) {
  DxvaSession& session = *session_;
  context_->CopySubresourceRegion(session.staging.Get(), 0, 0, 0, 0, session.surface_array.Get(), surface, nullptr);
  D3D11_MAPPED_SUBRESOURCE mapped{};
  if (const HRESULT map = context_->Map(session.staging.Get(), 0, D3D11_MAP_READ, 0, &mapped); FAILED(map)) {
    return fail(failed(map, "Map the staging texture"));
  }
  auto frame = read_surface({static_cast<const uint8_t*>(mapped.pData), mapped.RowPitch}, session.format, pts_ms);
  context_->Unmap(session.staging.Get(), 0);
  if (!frame) return fail(Error(std::move(frame).error()));
  return std::move(*frame);
}

Result<> DxvaHevcDecoder::ensure_session(const StreamFormat& format) {
  if (session_ && session_->format == format) return {};
  session_.reset();
  session_ = TRY(build_session(format));
  started_ = false;
  kLog.info("dxva: HEVC 4:4:4 decoder session",
            {{"adapter", adapter_.adapter},
             {"coded", std::format("{}x{}", format.coded_width, format.coded_height)},
             {"ten_bit", format.ten_bit},
             {"surfaces", format.surfaces}});
  return {};
}

Result<DxvaSession> DxvaHevcDecoder::build_session(const StreamFormat& format) {
  const Profile profile = profile_of(format.ten_bit);
  ID3D11VideoDevice* video = adapter_.video_device.Get();
  BOOL supported = FALSE;
  if (FAILED(video->CheckVideoDecoderFormat(profile.guid, profile.format, &supported)) || !supported) {
    return fail("{}: no {}-bit HEVC 4:4:4 decode", adapter_.adapter, format.ten_bit ? 10 : 8);
  }
  const D3D11_VIDEO_DECODER_DESC desc{*profile.guid, format.coded_width, format.coded_height, profile.format};
  const D3D11_VIDEO_DECODER_CONFIG config = TRY(short_slice_config(video, desc, adapter_.adapter));
  DxvaSession session{.format = format};
  if (const HRESULT made = video->CreateVideoDecoder(&desc, &config, &session.decoder); FAILED(made)) {
    return fail(failed(made, "CreateVideoDecoder"));
  }
  D3D11_TEXTURE2D_DESC surfaces{format.coded_width,
                                format.coded_height,
                                1,
                                format.surfaces,
                                profile.format,
                                {1, 0},
                                D3D11_USAGE_DEFAULT,
                                D3D11_BIND_DECODER,
                                0,
                                0};
  session.surface_array = TRY(make_texture(adapter_.device.Get(), surfaces, "the decoder's surfaces", "no surfaces"));
  for (UINT slice = 0; slice < format.surfaces; ++slice) {
    D3D11_VIDEO_DECODER_OUTPUT_VIEW_DESC view_desc{*profile.guid, D3D11_VDOV_DIMENSION_TEXTURE2D, {}};
    view_desc.Texture2D.ArraySlice = slice;
    win::ComPtr<ID3D11VideoDecoderOutputView> view;
    if (const HRESULT made = video->CreateVideoDecoderOutputView(session.surface_array.Get(), &view_desc, &view);
        FAILED(made)) {
      return fail(failed(made, "CreateVideoDecoderOutputView"));
    }
    if (!view) return fail("no output view");
    session.output_views.push_back(std::move(view));
  }
  D3D11_TEXTURE2D_DESC staging{format.coded_width,
                               format.coded_height,
                               1,
                               1,
                               profile.format,
                               {1, 0},
                               D3D11_USAGE_STAGING,
                               0,
                               D3D11_CPU_ACCESS_READ,
                               0};
  session.staging = TRY(make_texture(adapter_.device.Get(), staging, "the staging texture", "no staging texture"));
  return session;
}

}  // namespace tavrel::video::dxva

namespace tavrel::video {

Result<OpenedDxva> open_dxva_decoder(const DecodeSettings& settings) {
  struct Dxva final : FullChromaDecoder {
    explicit Dxva(dxva::DxvaHevcDecoder opened) : decoder(std::move(opened)) {}
    DecodeResult decode(const wire::EncodedPacket& packet) override { return decoder.decode(packet); }
    dxva::DxvaHevcDecoder decoder;
  };
  auto opened = std::make_unique<Dxva>(TRY(dxva::DxvaHevcDecoder::open(settings.dxva_adapter)));
  std::string adapter = opened->decoder.adapter();
  return OpenedDxva{std::move(opened), std::move(adapter)};
}

}  // namespace tavrel::video

// Pictures into the presenter: bytes in memory into its own textures (one sRGB texture for Bgra8, two planes for the
// YUV formats), and decoders' shareable textures opened on its device where they lie.
#include <d3d11_1.h>

#include <algorithm>
#include <cstring>

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "playback/present/presenter_win.hpp"
#include "playback/video/zero_copy.hpp"

namespace tavrel::present {
namespace {

using video::FrameFormat;

constexpr log::Target kLog{"vesk_client::present"};
constexpr uint32_t kMaxTextureSide = D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION;

bool ten_bit(FrameFormat format) { return format == FrameFormat::P010 || format == FrameFormat::P410; }
bool subsampled(FrameFormat format) { return format == FrameFormat::Nv12 || format == FrameFormat::P010; }

// A 10-bit chroma sample of 512 in its high bits, or 128: no colour.
void fill_neutral_chroma(std::span<uint8_t> bytes, bool ten_bit) {
  if (!ten_bit) {
    std::ranges::fill(bytes, uint8_t{0x80});
    return;
  }
  for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
    bytes[at] = 0x00;
    bytes[at + 1] = 0x80;
  }
}

Result<win::ComPtr<ID3D11Texture2D>> make_texture(ID3D11Device* device, DXGI_FORMAT format, uint32_t width,
                                                  uint32_t height, const D3D11_SUBRESOURCE_DATA* initial = nullptr) {
  const D3D11_TEXTURE2D_DESC description{.Width = width,
                                         .Height = height,
                                         .MipLevels = 1,
                                         .ArraySize = 1,
                                         .Format = format,
                                         .SampleDesc = {1, 0},
                                         .Usage = D3D11_USAGE_DEFAULT,
                                         .BindFlags = D3D11_BIND_SHADER_RESOURCE};
  win::ComPtr<ID3D11Texture2D> texture;
  TRY(win::check_hr(device->CreateTexture2D(&description, initial, &texture)), "CreateTexture2D");
  return texture;
}

Result<win::ComPtr<ID3D11ShaderResourceView>> make_view(ID3D11Device* device, ID3D11Texture2D* texture) {
  win::ComPtr<ID3D11ShaderResourceView> view;
  TRY(win::check_hr(device->CreateShaderResourceView(texture, nullptr, &view)), "CreateShaderResourceView");
  return view;
}

}  // namespace

Result<> Presenter::upload_frame(const video::DecodedFrame& frame, const std::vector<std::string>& overlay_lines,
                                 const PaintStep* paint) {
  owner_.check();
  TRY(match_surface_to_stream(), "matching the surface to the stream's colour");
  const auto [width, height] =
      std::visit([](const auto& picture) { return std::pair(picture.width, picture.height); }, frame);
  if (width > kMaxTextureSide || height > kMaxTextureSide) {
    return fail("a {}x{} picture is larger than this GPU can hold ({} pixels a side); the frame is dropped", width,
                height, kMaxTextureSide);
  }
  TRY(set_source_size(std::max(width, 1u), std::max(height, 1u)));
  TRY(std::visit(Overloaded{
                     [&](const video::CpuFrame& picture) { return upload_cpu(picture); },
                     [&](const video::TextureFrame& picture) { return upload_texture(picture); },
                     [&](const video::PlanesFrame& picture) { return upload_decoder_planes(picture); },
                 },
                 frame));
  return render(overlay_lines, paint);
}

// The textures of the last size go; those of the next picture's kind are made as it comes.
Result<> Presenter::set_source_size(uint32_t width, uint32_t height) {
  if (width == source_width_ && height == source_height_) return {};
  source_view_.Reset();
  source_texture_.Reset();
  bgra_staging_ = Bytes();
  source_width_ = width;
  source_height_ = height;
  planes_.reset();
  drop_fits();
  return {};
}

void Presenter::plan_colour(FrameFormat format) {
  const VideoPlan plan = present::plan_colour(matcher_.stream_colour(), format, matcher_.current().encoding);
  if (plan == plan_) return;
  if (plan.matrix_guessed) {
    const auto& stream = matcher_.stream_colour();
    const std::string colour = std::format("primaries {} transfer {} matrix {} full_range {}", stream->primaries,
                                           stream->transfer, stream->matrix, stream->full_range);
    kLog.warn("video: the stream names a matrix this client does not carry; drawing it as BT.709",
              {{"self.stream", colour}});
  }
  if (plan.hlg_ignored) kLog.warn("video: the stream says HLG, which this client does not handle; drawing it as SDR");
  kLog.info("video: the colour plan changed, so the shader is rebuilt", {{"plan", describe(plan)}});
  plan_ = plan;
  drop_fits();
}

Result<> Presenter::upload_cpu(const video::CpuFrame& frame) {
  if (ten_bit(frame.format) && !gpu_->p010_planes) {
    return fail(
        "a 10-bit frame arrived but this GPU cannot hold 16-bit planes (no R16 and R16G16 textures); the frame is "
        "dropped");
  }
  plan_colour(frame.format);
  const bool planar = frame.format != FrameFormat::Bgra8;
  TRY(planar ? upload_planes(frame) : upload_bgra(frame));
  shown_lease_.reset();
  if (!cpu_fit_ || cpu_fit_->planar() != planar) {
    const FitSource source = planar ? FitSource{planes_->luma_view.Get(), planes_->chroma_view.Get()}
                                    : FitSource{source_view_.Get(), nullptr};
    cpu_fit_ = TRY(FitPass::create(gpu_->device.Get(), source, matcher_.current().format, plan_, source_width_,
                                   source_height_, window_width_, window_height_),
                   "building the fit pass");
  }
  shown_fit_ = &*cpu_fit_;
  return {};
}

// A pool texture of a decoder, opened once per handle and pool build, and drawn where it lies.
Result<> Presenter::upload_texture(const video::TextureFrame& frame) {
  if (frame.format == FrameFormat::P010 && !gpu_->p010_textures) {
    return fail(
        "a 10-bit frame arrived but this GPU has no P010 plane-view support;                  the 10-bit request "
        "should not have been made");
  }
  shown_fit_ = nullptr;  // a lookup may drop the import it pointed into
  const TextureKey key{source_width_, source_height_, frame.format, frame.generation};
  auto found = imported_.find(frame.handle, key);
  if (found.replaced) {
    kLog.info("presenter: handle reused for a different texture; re-importing",
              {{"handle", frame.handle}, {"from", describe(*found.replaced)}, {"to", describe(key)}});
  }
  ImportedTexture* imported = found.entry;
  if (!imported) {
    auto opened = import_texture(frame);
    // This device cannot open the decoder's textures (another adapter, or no shared handles): trying again would
    // show nothing for ever, so the decoders read their pictures back from now on.
    if (!opened) {
      options_.zero_copy_refusal->refuse();
      return fail(std::move(opened.error()).context("opening the decoder's texture"));
    }
    kLog.info("presenter: imported a decoder texture (zero-copy)", {{"handle", frame.handle},
                                                                    {"width", frame.width},
                                                                    {"height", frame.height},
                                                                    {"format", video::format_name(frame.format)}});
    imported = &imported_.insert(frame.handle, key, std::move(*opened));
  }
  plan_colour(frame.format);
  if (!imported->fit) {
    imported->fit = TRY(
        FitPass::create(gpu_->device.Get(), {imported->luma_view.Get(), imported->chroma_view.Get()},
                        matcher_.current().format, plan_, source_width_, source_height_, window_width_, window_height_),
        "building the fit pass");
  }
  shown_fit_ = &*imported->fit;
  shown_lease_ = frame.lease;
  return {};
}

// Direct3D 11 views a two-plane texture plane by plane through the view's format: R8 or R16 is the luma, R8G8 or
// R16G16 the interleaved chroma.
Result<Presenter::ImportedTexture> Presenter::import_texture(const video::TextureFrame& frame) {
  win::ComPtr<ID3D11Device1> device;
  TRY(win::check_hr(gpu_->device.As(&device)), "ID3D11Device1");
  ImportedTexture imported;
  TRY(win::check_hr(device->OpenSharedResource1(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(frame.handle)),
                                                IID_PPV_ARGS(&imported.texture))),
      "OpenSharedResource1");
  if (!imported.texture) return fail("OpenSharedResource1 returned nothing");
  const bool wide = frame.format == FrameFormat::P010;
  auto plane_view = [&](DXGI_FORMAT format) -> Result<win::ComPtr<ID3D11ShaderResourceView>> {
    D3D11_SHADER_RESOURCE_VIEW_DESC description{};
    description.Format = format;
    description.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    description.Texture2D.MipLevels = 1;
    win::ComPtr<ID3D11ShaderResourceView> view;
    TRY(win::check_hr(device->CreateShaderResourceView(imported.texture.Get(), &description, &view)),
        "viewing a plane of the decoder's texture");
    return view;
  };
  imported.luma_view = TRY(plane_view(wide ? DXGI_FORMAT_R16_UNORM : DXGI_FORMAT_R8_UNORM));
  imported.chroma_view = TRY(plane_view(wide ? DXGI_FORMAT_R16G16_UNORM : DXGI_FORMAT_R8G8_UNORM));
  return imported;
}

// A 4:4:4 decoder's plane set, opened once per set and pool build; its chroma is merged again for every picture,
// since the decoder writes each new one into a slot it has used before.
Result<> Presenter::upload_decoder_planes(const video::PlanesFrame& frame) {
  if (frame.ten_bit && !gpu_->p010_planes) {
    return fail("a 10-bit 4:4:4 frame arrived but this GPU cannot hold 16-bit planes; the frame is dropped");
  }
  shown_fit_ = nullptr;  // a lookup may drop the import it pointed into
  const FrameFormat format = frame.ten_bit ? FrameFormat::P410 : FrameFormat::Nv24;
  const uint64_t handle = frame.handles[0];
  const TextureKey key{source_width_, source_height_, format, frame.generation};
  ImportedPlanes* imported = imported_planes_.find(handle, key).entry;
  if (imported && imported->handles != frame.handles) {
    imported_planes_.erase(handle);
    imported = nullptr;
  }
  if (!imported) {
    auto opened = import_planes(frame);
    if (!opened) {
      options_.zero_copy_refusal
          ->refuse();  // as for a single texture: reading back is the only way left to show anything
      return fail(std::move(opened.error()).context("opening the decoder's planes"));
    }
    kLog.info(
        "presenter: imported NVDEC's 4:4:4 planes (zero-copy)",
        {{"handle", handle}, {"width", frame.width}, {"height", frame.height}, {"format", video::format_name(format)}});
    imported = &imported_planes_.insert(handle, key, std::move(*opened));
  }
  if (!chroma_merge_) chroma_merge_ = TRY(ChromaMerge::create(gpu_->device.Get()), "building the chroma merge");
  chroma_merge_->run(gpu_->context.Get(), imported->views[1].Get(), imported->views[2].Get(),
                     imported->merged_target.Get(), source_width_, source_height_);
  plan_colour(format);
  if (!imported->fit) {
    imported->fit = TRY(
        FitPass::create(gpu_->device.Get(), {imported->views[0].Get(), imported->merged_view.Get()},
                        matcher_.current().format, plan_, source_width_, source_height_, window_width_, window_height_),
        "building the fit pass");
  }
  shown_fit_ = &*imported->fit;
  shown_lease_ = frame.lease;
  return {};
}

// Y, Cb and Cr as single-channel textures; the merged chroma keeps 16 bits a sample for 10-bit pictures, so that
// the fit pass reads the same values as from a P410 picture in memory.
Result<Presenter::ImportedPlanes> Presenter::import_planes(const video::PlanesFrame& frame) {
  win::ComPtr<ID3D11Device1> device;
  TRY(win::check_hr(gpu_->device.As(&device)), "ID3D11Device1");
  ImportedPlanes imported{.handles = frame.handles};
  for (size_t plane = 0; plane < 3; ++plane) {
    TRY(win::check_hr(
            device->OpenSharedResource1(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(frame.handles[plane])),
                                        IID_PPV_ARGS(&imported.planes[plane]))),
        "OpenSharedResource1");
    if (!imported.planes[plane]) return fail("OpenSharedResource1 returned nothing");
    imported.views[plane] = TRY(make_view(device.Get(), imported.planes[plane].Get()));
  }
  const D3D11_TEXTURE2D_DESC merged{.Width = source_width_,
                                    .Height = source_height_,
                                    .MipLevels = 1,
                                    .ArraySize = 1,
                                    .Format = frame.ten_bit ? DXGI_FORMAT_R16G16_UNORM : DXGI_FORMAT_R8G8_UNORM,
                                    .SampleDesc = {1, 0},
                                    .Usage = D3D11_USAGE_DEFAULT,
                                    .BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET};
  TRY(win::check_hr(device->CreateTexture2D(&merged, nullptr, &imported.merged)), "the merged chroma");
  TRY(win::check_hr(device->CreateRenderTargetView(imported.merged.Get(), nullptr, &imported.merged_target)),
      "the merged chroma");
  imported.merged_view = TRY(make_view(device.Get(), imported.merged.Get()));
  return imported;
}

// Whole pixels only: a short picture leaves the rest of the last one in place. The texture and its staging copy
// are made for the first such picture of a size: a YUV stream never needs them, and at 1080p they are 8 MB each.
Result<> Presenter::upload_bgra(const video::CpuFrame& frame) {
  if (!source_texture_) {
    auto texture = TRY(make_texture(gpu_->device.Get(), DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, source_width_, source_height_),
                       "making the picture's texture");
    source_view_ = TRY(make_view(gpu_->device.Get(), texture.Get()));
    source_texture_ = std::move(texture);
    bgra_staging_.assign(static_cast<size_t>(source_width_) * source_height_ * 4, 0);
  }
  const size_t pixels = std::min(frame.bytes.size(), bgra_staging_.size()) / 4;
  std::memcpy(bgra_staging_.data(), frame.bytes.data(), pixels * 4);
  for (size_t pixel = 0; pixel < pixels; ++pixel) bgra_staging_[pixel * 4 + 3] = 255;
  gpu_->context->UpdateSubresource(source_texture_.Get(), 0, nullptr, bgra_staging_.data(), source_width_ * 4, 0);
  return {};
}

Result<> Presenter::make_planes(FrameFormat format) {
  const bool wide = ten_bit(format);
  CpuPlanes planes{.format = format,
                   .chroma_width = subsampled(format) ? (source_width_ + 1) / 2 : source_width_,
                   .chroma_height = subsampled(format) ? (source_height_ + 1) / 2 : source_height_};
  ID3D11Device* device = gpu_->device.Get();
  planes.luma =
      TRY(make_texture(device, wide ? DXGI_FORMAT_R16_UNORM : DXGI_FORMAT_R8_UNORM, source_width_, source_height_));
  // Chroma starts neutral, so that a picture that brings only its luma shows grey.
  const uint32_t chroma_pitch = planes.chroma_width * (wide ? 4 : 2);
  Bytes neutral(static_cast<size_t>(chroma_pitch) * planes.chroma_height);
  fill_neutral_chroma(neutral, wide);
  const D3D11_SUBRESOURCE_DATA initial{.pSysMem = neutral.data(), .SysMemPitch = chroma_pitch};
  planes.chroma = TRY(make_texture(device, wide ? DXGI_FORMAT_R16G16_UNORM : DXGI_FORMAT_R8G8_UNORM,
                                   planes.chroma_width, planes.chroma_height, &initial));
  planes.luma_view = TRY(make_view(device, planes.luma.Get()));
  planes.chroma_view = TRY(make_view(device, planes.chroma.Get()));
  planes_ = std::move(planes);
  drop_fits();
  return {};
}

// A picture must bring its whole luma plane: a shorter one is refused, since the texture upload reads whole rows.
// Chroma that stops early is padded with no colour.
Result<> Presenter::upload_planes(const video::CpuFrame& frame) {
  if (!planes_ || planes_->format != frame.format) TRY(make_planes(frame.format), "making the picture's planes");
  const uint32_t sample = video::bytes_per_luma_sample(frame.format);
  const size_t luma_bytes = static_cast<size_t>(source_width_) * source_height_ * sample;
  if (frame.bytes.size() < luma_bytes) {
    return fail("a {}x{} {} picture holds {} bytes, fewer than the {} of its luma plane; the frame is dropped",
                source_width_, source_height_, video::format_name(frame.format), frame.bytes.size(), luma_bytes);
  }
  ID3D11DeviceContext* context = gpu_->context.Get();
  context->UpdateSubresource(planes_->luma.Get(), 0, nullptr, frame.bytes.data(), source_width_ * sample, 0);
  if (frame.bytes.size() == luma_bytes) return {};

  const uint32_t chroma_pitch = planes_->chroma_width * 2 * sample;
  const size_t chroma_bytes = static_cast<size_t>(chroma_pitch) * planes_->chroma_height;
  const std::span<const uint8_t> chroma = std::span(frame.bytes).subspan(luma_bytes);
  const uint8_t* source = chroma.data();
  if (chroma.size() < chroma_bytes) {
    chroma_padding_.resize(chroma_bytes);
    fill_neutral_chroma(chroma_padding_, sample == 2);
    const size_t whole_pairs = chroma.size() / (2 * sample) * (2 * sample);
    std::ranges::copy(chroma.first(whole_pairs), chroma_padding_.begin());
    source = chroma_padding_.data();
  }
  context->UpdateSubresource(planes_->chroma.Get(), 0, nullptr, source, chroma_pitch, 0);
  return {};
}

}  // namespace tavrel::present

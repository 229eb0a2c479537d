#include "playback/present/presenter_win.hpp"

#include <algorithm>
#include <vector>

#include "common/base/log.hpp"
#include "playback/present/display_description_win.hpp"
#include "playback/present/pass_shaders.hpp"

namespace tavrel::present {
namespace {

constexpr log::Target kLog{"vesk_client::present"};
constexpr uint32_t kMaxTextureSide = D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION;

DXGI_FORMAT buffer_format(SurfaceFormat format) {
  return format == SurfaceFormat::Rgb10a2Unorm ? DXGI_FORMAT_R10G10B10A2_UNORM : DXGI_FORMAT_B8G8R8A8_UNORM;
}

DXGI_FORMAT target_format(SurfaceFormat format) {
  constexpr DXGI_FORMAT formats[] = {DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB,
                                     DXGI_FORMAT_B8G8R8A8_UNORM};
  return formats[static_cast<size_t>(format)];
}

DXGI_COLOR_SPACE_TYPE colour_space(ColourSpace space) {
  return space == ColourSpace::Bt2100Pq ? DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020
                                        : DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709;
}

// What a flip-model swap chain on this device can show, in the order it is offered: 8-bit through an sRGB view or a
// plain one, then 10-bit. Every flip-model swap chain takes 10-bit buffers that the device can render to; Wine does
// not say that they can be displayed, and shows them all the same.
std::vector<SurfaceFormat> offered_formats(ID3D11Device* device) {
  std::vector<SurfaceFormat> offered{SurfaceFormat::Bgra8UnormSrgb, SurfaceFormat::Bgra8Unorm};
  UINT support = 0;
  if (SUCCEEDED(device->CheckFormatSupport(DXGI_FORMAT_R10G10B10A2_UNORM, &support)) &&
      (support & (D3D11_FORMAT_SUPPORT_DISPLAY | D3D11_FORMAT_SUPPORT_RENDER_TARGET))) {
    offered.push_back(SurfaceFormat::Rgb10a2Unorm);
  }
  return offered;
}

std::pair<uint32_t, uint32_t> inner_size(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return {static_cast<uint32_t>(std::max<LONG>(rect.right - rect.left, 1)),
          static_cast<uint32_t>(std::max<LONG>(rect.bottom - rect.top, 1))};
}

}  // namespace

Presenter::Presenter(HWND window, std::shared_ptr<GpuContext> gpu, PresenterOptions options, SurfaceFormat sdr_format,
                     bool pq_capable)
    : window_(window), gpu_(std::move(gpu)), options_(std::move(options)), matcher_(sdr_format, pq_capable) {}

Presenter::~Presenter() {
  if (gpu_) gpu_->context->ClearState();  // nothing of this window stays bound to the shared device
}

Result<std::unique_ptr<Presenter>> Presenter::create(HWND window, uint32_t width, uint32_t height,
                                                     std::shared_ptr<GpuContext> shared, PresenterOptions options) {
  if (shared) {
    auto made =
        configure_surface(window, std::move(shared), std::move(options), std::max(width, 1u), std::max(height, 1u));
    if (!made) return fail(Error(std::format("no surface for an additional window: {}", made.error())));
    return made;
  }
  shared = TRY(GpuContext::create());
  return configure_surface(window, std::move(shared), std::move(options), std::max(width, 1u), std::max(height, 1u));
}

Result<std::unique_ptr<Presenter>> Presenter::configure_surface(HWND window, std::shared_ptr<GpuContext> gpu,
                                                                PresenterOptions options, uint32_t width,
                                                                uint32_t height) {
  const std::vector<SurfaceFormat> offered = offered_formats(gpu->device.Get());
  const SurfaceFormat sdr_format = choose_sdr_format(offered, options.surface_10bit);
  std::vector<std::string_view> offered_names;
  for (SurfaceFormat format : offered) offered_names.push_back(format_name(format));
  kLog.info(
      "present: surface format chosen. **This is where a 10-bit decode stops being 10-bit**: a P010 frame written "
      "into an 8-bit surface is quantised at the last step, and no line upstream of here can say so",
      {{"format", format_name(sdr_format)},
       {"bits_per_channel", bits_per_channel(sdr_format)},
       {"shader_encodes_srgb", !is_srgb(sdr_format)},
       {"offered", offered_names}});

  std::unique_ptr<Presenter> presenter(new Presenter(window, gpu, std::move(options), sdr_format, false));
  if (presenter->options_.immediate) {
    if (gpu->tearing) {
      kLog.info("present: immediate (tearing, no vblank wait) by request");
    } else {
      const std::array<std::string_view, 1> available{"Fifo"};
      kLog.warn(
          "present: --present immediate asked for, but this surface does not offer it;                      staying "
          "on vsync",
          {{"available", available}});
      presenter->options_.immediate = false;
    }
  }
  if (presenter->options_.immediate) presenter->swap_chain_flags_ = DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;

  const auto [window_width, window_height] = inner_size(window);
  TRY(presenter->make_swap_chain(sdr_format, window_width, window_height), "making the window's swap chain");
  presenter->window_width_ = window_width;
  presenter->window_height_ = window_height;
  TRY(presenter->set_source_size(width, height));
  TRY(presenter->build_passes());

  const bool pq_capable = presenter->check_pq_support();
  presenter->matcher_ = SurfaceMatcher(sdr_format, pq_capable);
  kLog.info(std::format("present: HDR10 passthrough needs Rgb10a2Unorm in BT.2100 PQ, and this surface {} it",
                        pq_capable ? "offers" : "does not offer"),
            {{"pq_capable", pq_capable}});
  const DisplayHdr display = display_hdr(read_display(window, gpu->adapter.Get()));
  const bool asks = asks_for_hdr10(pq_capable, presenter->hdr_choice(), display);
  presenter->hdr_readiness_ = {pq_capable, display};
  kLog.info("present: whether this client will ask the host for HDR10",
            {{"display", display_hdr_name(display)}, {"pq_capable", pq_capable}, {"asks", asks}});
  TRY(presenter->match_surface_to_stream());
  return presenter;
}

Result<> Presenter::make_swap_chain(SurfaceFormat format, uint32_t width, uint32_t height) {
  surface_width_ = std::min(width, kMaxTextureSide);
  surface_height_ = std::min(height, kMaxTextureSide);
  const DXGI_SWAP_CHAIN_DESC1 description{.Width = surface_width_,
                                          .Height = surface_height_,
                                          .Format = buffer_format(format),
                                          .SampleDesc = {1, 0},
                                          .BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT,
                                          .BufferCount = 2,
                                          .SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD,
                                          .AlphaMode = DXGI_ALPHA_MODE_IGNORE,
                                          .Flags = swap_chain_flags_};
  TRY(win::check_hr(gpu_->factory->CreateSwapChainForHwnd(gpu_->device.Get(), window_, &description, nullptr, nullptr,
                                                          &swap_chain_)),
      "CreateSwapChainForHwnd");
  gpu_->factory->MakeWindowAssociation(window_, DXGI_MWA_NO_ALT_ENTER);  // full screen is the viewer's own choice
  return make_target();
}

Result<> Presenter::make_target() {
  win::ComPtr<ID3D11Texture2D> back_buffer;
  TRY(win::check_hr(swap_chain_->GetBuffer(0, IID_PPV_ARGS(&back_buffer))), "reaching the back buffer");
  const D3D11_RENDER_TARGET_VIEW_DESC view{.Format = target_format(matcher_.current().format),
                                           .ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D};
  TRY(win::check_hr(gpu_->device->CreateRenderTargetView(back_buffer.Get(), &view, &target_)),
      "making the back buffer's render target");
  paint_target_ = target_;
  if (is_srgb(matcher_.current().format)) {
    const D3D11_RENDER_TARGET_VIEW_DESC plain{.Format = DXGI_FORMAT_B8G8R8A8_UNORM,
                                              .ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D};
    paint_target_.Reset();
    TRY(win::check_hr(gpu_->device->CreateRenderTargetView(back_buffer.Get(), &plain, &paint_target_)),
        "making the back buffer's render target");
  }
  return {};
}

// The swap chain's buffers in another format, and the colour space that goes with it.
Result<> Presenter::reformat_swap_chain(const SurfaceChoice& choice) {
  target_.Reset();
  paint_target_.Reset();
  gpu_->context->OMSetRenderTargets(0, nullptr, nullptr);
  gpu_->context->Flush();
  TRY(win::check_hr(swap_chain_->ResizeBuffers(0, surface_width_, surface_height_, buffer_format(choice.format),
                                               swap_chain_flags_)),
      "ResizeBuffers");
  win::ComPtr<IDXGISwapChain3> newer;
  if (SUCCEEDED(swap_chain_.As(&newer))) {
    const HRESULT set = newer->SetColorSpace1(colour_space(choice.color_space));
    // SDR is every swap chain's own state: a runtime that cannot set it (Wine) shows it all the same.
    if (FAILED(set) && choice.color_space == ColourSpace::Bt2100Pq) TRY(win::check_hr(set), "SetColorSpace1");
  } else if (choice.color_space == ColourSpace::Bt2100Pq) {
    return fail("SetColorSpace1 needs IDXGISwapChain3");
  }
  matcher_.switched(choice);
  return make_target();
}

// Whether the swap chain can show Rgb10a2Unorm in BT.2100 PQ; a runtime without the question (Wine) cannot.
bool Presenter::check_pq_support() {
  win::ComPtr<IDXGISwapChain3> newer;
  if (FAILED(swap_chain_.As(&newer))) return false;
  const SurfaceChoice sdr = matcher_.current();
  const bool reformat = sdr.format != SurfaceFormat::Rgb10a2Unorm;
  if (reformat && !reformat_swap_chain({SurfaceFormat::Rgb10a2Unorm, ColourSpace::Srgb, SurfaceEncoding::sdr()})) {
    return false;
  }
  UINT support = 0;
  const bool offered = SUCCEEDED(newer->CheckColorSpaceSupport(DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, &support)) &&
                       (support & DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT);
  if (reformat && !reformat_swap_chain(sdr)) return false;
  return offered;
}

// What depends on the surface's encoding: the overlay now, the rest when it is next needed.
Result<> Presenter::build_passes() {
  const SurfaceChoice& surface = matcher_.current();
  overlay_ = TRY(OverlayPass::create(gpu_->device.Get(), surface.format, surface.encoding, rect_shader()),
                 "building the overlay pass");
  cursor_ = TRY(OverlayPass::create(gpu_->device.Get(), surface.format, surface.encoding, rect_shader()),
                "building the cursor pass");
  cursor_serial_ = 0;
  ui_layer_.reset();
  drop_fits();
  return {};
}

HdrChoice Presenter::hdr_choice() const { return options_.hdr_choice ? options_.hdr_choice() : HdrChoice::Automatic; }

Result<> Presenter::match_surface_to_stream() {
  const auto target = matcher_.match(Clock::now(), published_colour_, hdr_choice(),
                                     [&] { return read_display(window_, gpu_->adapter.Get()); });
  if (!target) return {};
  const SurfaceChoice from = matcher_.current();
  kLog.info(
      "present: the surface changed to suit the stream's colour (an HDR10 stream takes a PQ surface, anything else "
      "gives it back)",
      {{"from", describe(from)}, {"to", describe(*target)}});
  TRY(reformat_swap_chain(*target), "switching the surface");
  return build_passes();
}

Result<> Presenter::resize(uint32_t width, uint32_t height) {
  owner_.check();
  if (width == 0 || height == 0) return {};
  target_.Reset();
  paint_target_.Reset();
  gpu_->context->OMSetRenderTargets(0, nullptr, nullptr);
  gpu_->context->Flush();
  surface_width_ = std::min(width, kMaxTextureSide);
  surface_height_ = std::min(height, kMaxTextureSide);
  TRY(win::check_hr(
          swap_chain_->ResizeBuffers(0, surface_width_, surface_height_, DXGI_FORMAT_UNKNOWN, swap_chain_flags_)),
      "resizing the swap chain");
  TRY(make_target());
  window_width_ = width;
  window_height_ = height;
  if (cpu_fit_) cpu_fit_->resize(gpu_->context.Get(), source_width_, source_height_, width, height);
  imported_.for_each([&](ImportedTexture& imported) {
    if (imported.fit) imported.fit->resize(gpu_->context.Get(), source_width_, source_height_, width, height);
  });
  imported_planes_.for_each([&](ImportedPlanes& imported) {
    if (imported.fit) imported.fit->resize(gpu_->context.Get(), source_width_, source_height_, width, height);
  });
  return {};
}

void Presenter::drop_fits() {
  cpu_fit_.reset();
  imported_.for_each([](ImportedTexture& imported) { imported.fit.reset(); });
  imported_planes_.for_each([](ImportedPlanes& imported) { imported.fit.reset(); });
  shown_fit_ = nullptr;
}

}  // namespace tavrel::present

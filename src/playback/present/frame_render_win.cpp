// One frame of a window: the fitted picture over black bars, the status panel, the menu; then the present.
#include "common/base/log.hpp"
#include "common/win/device_loss.hpp"
#include "playback/present/pass_shaders.hpp"
#include "playback/present/presenter_win.hpp"

namespace tavrel::present {
namespace {

// The layer holds sRGB-encoded values in a plain format, as the toolkit writes them; the layer's shader decodes them.
DXGI_FORMAT layer_format(SurfaceFormat format) {
  return format == SurfaceFormat::Rgb10a2Unorm ? DXGI_FORMAT_R10G10B10A2_UNORM : DXGI_FORMAT_B8G8R8A8_UNORM;
}

}  // namespace

Result<> Presenter::redraw(const std::vector<std::string>& overlay_lines, const PaintStep* paint) {
  owner_.check();
  return render(overlay_lines, paint);
}

Result<> Presenter::render(const std::vector<std::string>& overlay_lines, const PaintStep* paint) {
  const FitPass* fit = shown_fit();
  if (!fit) return {};  // no picture yet
  // A surface whose buffers could not be made again has nothing to draw into; presenting it still says whether the
  // device has gone, which the window answers by making its presenters again.
  if (!target_ || !paint_target_) return present();
  ID3D11DeviceContext* context = gpu_->context.Get();
  // The menu's toolkit and other windows draw with the same device: every frame starts from a known state.
  context->ClearState();
  ID3D11RenderTargetView* target = target_.Get();
  context->OMSetRenderTargets(1, &target, nullptr);
  constexpr float kBlack[4] = {0, 0, 0, 1};
  context->ClearRenderTargetView(target, kBlack);
  const D3D11_VIEWPORT viewport{0, 0, static_cast<float>(surface_width_), static_cast<float>(surface_height_), 0, 1};
  context->RSSetViewports(1, &viewport);
  fit->draw(context);
  if (const auto panel = render_overlay_text(overlay_lines)) {
    TRY(overlay_->show(gpu_->device.Get(), context, *panel, window_width_, window_height_), "showing the overlay");
    overlay_->draw(context, surface_width_, surface_height_);
  }
  // The host's pointer over the panel, as the host's own screen would show it over a window.
  TRY(draw_host_pointer(context), "drawing the host's pointer");
  if (paint && *paint) {
    if (matcher_.current().encoding.is_pq()) {
      TRY(paint_through_layer(*paint), "painting the menu");
    } else {
      (*paint)(gpu_->device.Get(), context, paint_target_.Get());
    }
  }
  return present();
}

Result<> Presenter::draw_host_pointer(ID3D11DeviceContext* context) {
  if (!pointer_ || !pointer_->image || !cursor_) return {};
  const FitRect picture = fit_rect(source_width_, source_height_, window_width_, window_height_);
  const auto [x, y] = pointer_corner(*pointer_, picture.x, picture.y, picture.width, picture.height);
  if (cursor_serial_ != pointer_->serial) {
    TRY(cursor_->show_at(gpu_->device.Get(), context, *pointer_->image, x, y, window_width_, window_height_));
    cursor_serial_ = pointer_->serial;
  } else {
    cursor_->move_to(context, x, y, window_width_, window_height_);
  }
  cursor_->draw(context, surface_width_, surface_height_);
  return {};
}

// The menu paints in SDR: on a PQ surface it paints into a layer of the SDR format, which is then drawn over the
// picture with the surface's encoding.
Result<> Presenter::paint_through_layer(const PaintStep& paint) {
  ID3D11Device* device = gpu_->device.Get();
  ID3D11DeviceContext* context = gpu_->context.Get();
  if (!ui_layer_ || ui_layer_->width != surface_width_ || ui_layer_->height != surface_height_) {
    ui_layer_.reset();
    const D3D11_TEXTURE2D_DESC description{.Width = surface_width_,
                                           .Height = surface_height_,
                                           .MipLevels = 1,
                                           .ArraySize = 1,
                                           .Format = layer_format(matcher_.sdr_format()),
                                           .SampleDesc = {1, 0},
                                           .Usage = D3D11_USAGE_DEFAULT,
                                           .BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET};
    win::ComPtr<ID3D11Texture2D> texture;
    TRY(win::check_hr(device->CreateTexture2D(&description, nullptr, &texture)), "CreateTexture2D");
    win::ComPtr<ID3D11RenderTargetView> layer_target;
    TRY(win::check_hr(device->CreateRenderTargetView(texture.Get(), nullptr, &layer_target)), "CreateRenderTargetView");
    win::ComPtr<ID3D11ShaderResourceView> view;
    TRY(win::check_hr(device->CreateShaderResourceView(texture.Get(), nullptr, &view)), "CreateShaderResourceView");
    const SurfaceChoice& surface = matcher_.current();
    auto pass = TRY(OverlayPass::create(device, surface.format, surface.encoding, ui_layer_rect_shader()));
    pass.set_layer(context, view.Get());
    ui_layer_.emplace(UiLayer{surface_width_, surface_height_, std::move(texture), std::move(layer_target),
                              std::move(view), std::move(pass)});
  }
  ID3D11RenderTargetView* layer_target = ui_layer_->target.Get();
  constexpr float kClear[4] = {0, 0, 0, 0};
  ID3D11ShaderResourceView* none = nullptr;
  context->PSSetShaderResources(0, 1, &none);  // the layer cannot be read and written at once
  context->ClearRenderTargetView(layer_target, kClear);
  context->OMSetRenderTargets(1, &layer_target, nullptr);
  paint(device, context, layer_target);
  ID3D11RenderTargetView* target = target_.Get();
  context->OMSetRenderTargets(1, &target, nullptr);
  const D3D11_VIEWPORT viewport{0, 0, static_cast<float>(surface_width_), static_cast<float>(surface_height_), 0, 1};
  context->RSSetViewports(1, &viewport);
  ui_layer_->pass.draw(context, surface_width_, surface_height_);
  return {};
}

Result<> Presenter::present() {
  const bool tearing = options_.immediate;
  const HRESULT result = swap_chain_->Present(tearing ? 0 : 1, tearing ? DXGI_PRESENT_ALLOW_TEARING : 0);
  if (win::device_lost(result)) return fail(win::device_lost_error(gpu_->device->GetDeviceRemovedReason()));
  if (result == DXGI_STATUS_OCCLUDED) return {};  // minimised or covered: nothing to show
  if (const Result<> shown = win::check_hr(result); !shown) {
    return fail(Error(PresentRefused{}, shown.error().message()).context("presenting the frame"));
  }
  return {};
}

}  // namespace tavrel::present

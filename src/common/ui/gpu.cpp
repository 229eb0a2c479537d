#include "common/ui/gpu.hpp"

#include <algorithm>

#include "common/base/log.hpp"
#include "common/win/device_loss.hpp"

namespace tavrel::ui {
namespace {

constexpr log::Target kLog{"tavrel::ui"};
constexpr DXGI_FORMAT kFormat = DXGI_FORMAT_B8G8R8A8_UNORM;

HRESULT make_device(D3D_DRIVER_TYPE driver, win::ComPtr<ID3D11Device>& device,
                    win::ComPtr<ID3D11DeviceContext>& context) {
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                      D3D_FEATURE_LEVEL_10_0};
  HRESULT result = D3D11CreateDevice(nullptr, driver, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels,
                                     std::size(levels), D3D11_SDK_VERSION, &device, nullptr, &context);
  if (result == E_INVALIDARG) {  // a runtime without 11_1 refuses the whole list
    result = D3D11CreateDevice(nullptr, driver, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels + 1,
                               std::size(levels) - 1, D3D11_SDK_VERSION, &device, nullptr, &context);
  }
  return result;
}

win::PixelSize client_size(HWND hwnd) {
  RECT rect{};
  GetClientRect(hwnd, &rect);
  return {std::max<int>(rect.right, 1), std::max<int>(rect.bottom, 1)};
}

}  // namespace

Result<Gpu> Gpu::create(HWND hwnd) {
  Gpu gpu;
  gpu.hwnd_ = hwnd;
  if (const HRESULT hardware = make_device(D3D_DRIVER_TYPE_HARDWARE, gpu.device_, gpu.context_); FAILED(hardware)) {
    kLog.info("no hardware Direct3D 11 device; drawing with WARP", {{"error", os_error(hardware)}});
    TRY(win::check_hr(make_device(D3D_DRIVER_TYPE_WARP, gpu.device_, gpu.context_)), "making a Direct3D 11 device");
    gpu.software_ = true;
  }

  win::ComPtr<IDXGIDevice1> dxgi_device;
  TRY(win::check_hr(gpu.device_.As(&dxgi_device)), "reaching the DXGI device");
  // A queue of one frame keeps what is shown close to the input that made it. Wine answers E_NOTIMPL.
  (void)dxgi_device->SetMaximumFrameLatency(1);
  win::ComPtr<IDXGIAdapter> adapter;
  TRY(win::check_hr(dxgi_device->GetAdapter(&adapter)), "reaching the display adapter");
  win::ComPtr<IDXGIFactory2> factory;
  TRY(win::check_hr(adapter->GetParent(IID_PPV_ARGS(&factory))), "reaching the DXGI factory");

  gpu.size_ = client_size(hwnd);
  DXGI_SWAP_CHAIN_DESC1 description{};
  description.Width = static_cast<UINT>(gpu.size_.width);
  description.Height = static_cast<UINT>(gpu.size_.height);
  description.Format = kFormat;
  description.SampleDesc.Count = 1;
  description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  description.BufferCount = 2;
  description.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
  description.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
  TRY(win::check_hr(
          factory->CreateSwapChainForHwnd(gpu.device_.Get(), hwnd, &description, nullptr, nullptr, &gpu.swap_chain_)),
      "making the window's swap chain");
  factory->MakeWindowAssociation(hwnd, DXGI_MWA_NO_ALT_ENTER);  // full screen is the program's own choice
  if (win::ComPtr<IDXGISwapChain2> newer; SUCCEEDED(gpu.swap_chain_.As(&newer))) {
    (void)newer->SetMaximumFrameLatency(1);  // only for waitable swap chains; Wine answers E_NOTIMPL
  }
  TRY(gpu.make_target());
  return gpu;
}

Result<> Gpu::make_target() {
  win::ComPtr<ID3D11Texture2D> back_buffer;
  TRY(win::check_hr(swap_chain_->GetBuffer(0, IID_PPV_ARGS(&back_buffer))), "reaching the back buffer");
  TRY(win::check_hr(device_->CreateRenderTargetView(back_buffer.Get(), nullptr, &target_)),
      "making the back buffer's render target");
  return {};
}

Result<> Gpu::resize(win::PixelSize size) {
  owner_.check();
  size.width = std::max(size.width, 1);
  size.height = std::max(size.height, 1);
  if (size == size_) return {};
  target_.Reset();
  context_->OMSetRenderTargets(0, nullptr, nullptr);
  context_->Flush();
  TRY(win::check_hr(swap_chain_->ResizeBuffers(0, static_cast<UINT>(size.width), static_cast<UINT>(size.height),
                                               DXGI_FORMAT_UNKNOWN, 0)),
      "resizing the swap chain");
  size_ = size;
  return make_target();
}

void Gpu::clear(const float rgba[4]) const {
  owner_.check();
  ID3D11RenderTargetView* target = target_.Get();
  context_->OMSetRenderTargets(1, &target, nullptr);
  context_->ClearRenderTargetView(target, rgba);
}

Result<> Gpu::present() {
  owner_.check();
  const HRESULT result = swap_chain_->Present(1, 0);
  if (win::device_lost(result)) return fail(win::device_lost_error(device_->GetDeviceRemovedReason()));
  if (result == DXGI_STATUS_OCCLUDED) return {};  // minimised or covered: nothing to show
  return win::check_hr(result);
}

}  // namespace tavrel::ui

#pragma once

#include <windows.h>

#include <d3d11.h>
#include <dxgi1_3.h>

#include "common/base/device_lost.hpp"
#include "common/base/error.hpp"
#include "common/base/thread_owner.hpp"
#include "common/win/com.hpp"
#include "common/win/window_event.hpp"

namespace tavrel::ui {

// Direct3D 11 for one window: the device (the hardware's, else WARP), a flip-model swap chain that keeps at most
// one frame queued, and the back buffer's render target. Owned by the window's thread.
class Gpu {
 public:
  static Result<Gpu> create(HWND hwnd);

  ID3D11Device* device() const {
    owner_.check();
    return device_.Get();
  }
  ID3D11DeviceContext* context() const {
    owner_.check();
    return context_.Get();
  }
  ID3D11RenderTargetView* target() const {
    owner_.check();
    return target_.Get();
  }
  win::PixelSize size() const {
    owner_.check();
    return size_;
  }
  bool software() const {
    owner_.check();
    return software_;
  }

  Result<> resize(win::PixelSize size);
  void clear(const float rgba[4]) const;

  // Shows the back buffer. A lost device (a driver update, a GPU reset) is reported as DeviceLost: the owner then
  // makes a new Gpu and everything it put on this one again.
  Result<> present();

 private:
  Gpu() = default;
  Result<> make_target();

  HWND hwnd_ = nullptr;
  win::ComPtr<ID3D11Device> device_;
  win::ComPtr<ID3D11DeviceContext> context_;
  win::ComPtr<IDXGISwapChain1> swap_chain_;
  win::ComPtr<ID3D11RenderTargetView> target_;
  win::PixelSize size_;
  bool software_ = false;
  ThreadOwner owner_{"Gpu"};
};

}  // namespace tavrel::ui

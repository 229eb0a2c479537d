#pragma once

#include <windows.h>

#include <d3d11.h>
#include <dxgi1_6.h>

#include <memory>

#include "common/base/error.hpp"
#include "common/win/com.hpp"

namespace tavrel::present {

// The Direct3D 11 device that every presenter of the process draws with, so that pictures and pipelines live on one
// device: the hardware's, else WARP. Shared between the presenters on the window thread.
struct GpuContext {
  win::ComPtr<IDXGIFactory2> factory;
  win::ComPtr<IDXGIAdapter1> adapter;
  win::ComPtr<ID3D11Device> device;
  win::ComPtr<ID3D11DeviceContext> context;
  bool software = false;
  bool nv12_textures = false;
  bool p010_textures = false;  // two-plane 10-bit textures, viewed plane by plane
  bool p010_planes = false;    // single 16-bit planes: R16 and R16G16
  bool tearing = false;        // presenting without waiting for the display

  static Result<std::shared_ptr<GpuContext>> create();
};

// Whether this computer's GPU can show 10-bit pictures; asked once per process, then kept. A presenter's device made
// before the question answers it; otherwise it makes a device of its own.
bool gpu_can_show_ten_bit();

}  // namespace tavrel::present

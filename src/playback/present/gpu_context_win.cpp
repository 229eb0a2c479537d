#include "playback/present/gpu_context_win.hpp"

#include <array>
#include <mutex>
#include <optional>
#include <string>

#include "common/base/log.hpp"
#include "common/base/wide_win.hpp"

namespace tavrel::present {
namespace {

constexpr log::Target kLog{"vesk_client::present"};

HRESULT make_device(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driver, GpuContext& gpu) {
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
  HRESULT result = D3D11CreateDevice(adapter, driver, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels,
                                     std::size(levels), D3D11_SDK_VERSION, &gpu.device, nullptr, &gpu.context);
  if (result == E_INVALIDARG) {  // a runtime without 11_1 refuses the whole list
    result = D3D11CreateDevice(adapter, driver, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels + 1, 1,
                               D3D11_SDK_VERSION, &gpu.device, nullptr, &gpu.context);
  }
  return result;
}

bool samples(ID3D11Device* device, DXGI_FORMAT format) {
  UINT support = 0;
  return SUCCEEDED(device->CheckFormatSupport(format, &support)) && (support & D3D11_FORMAT_SUPPORT_TEXTURE2D) &&
         (support & D3D11_FORMAT_SUPPORT_SHADER_SAMPLE);
}

bool offers_tearing(IDXGIFactory2* factory) {
  win::ComPtr<IDXGIFactory5> newer;
  BOOL allowed = FALSE;
  return SUCCEEDED(factory->QueryInterface(IID_PPV_ARGS(&newer))) &&
         SUCCEEDED(newer->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allowed, sizeof allowed)) && allowed;
}

std::string adapter_name(IDXGIAdapter1* adapter) {
  DXGI_ADAPTER_DESC1 description{};
  if (FAILED(adapter->GetDesc1(&description))) return "unknown";
  return narrow(description.Description);
}

void read_features(GpuContext& gpu) {
  ID3D11Device* device = gpu.device.Get();
  gpu.nv12_textures = samples(device, DXGI_FORMAT_NV12);
  gpu.p010_planes = samples(device, DXGI_FORMAT_R16_UNORM) && samples(device, DXGI_FORMAT_R16G16_UNORM);
  gpu.p010_textures = gpu.p010_planes && samples(device, DXGI_FORMAT_P010);
}

// Whether the first adapter's hardware device shows 10-bit, once some device of this process has said. A device
// costs a tenth of a second and more to make, so the presenter's own, made the same way on the same adapter,
// answers for it.
struct TenBitAnswer {
  std::mutex mutex;
  std::optional<bool> answer;
};

TenBitAnswer& ten_bit_answer() {
  static TenBitAnswer answer;
  return answer;
}

void remember_ten_bit(const GpuContext& gpu) {
  TenBitAnswer& known = ten_bit_answer();
  const std::scoped_lock lock(known.mutex);
  if (!known.answer) known.answer = gpu.p010_textures;
}

}  // namespace

Result<std::shared_ptr<GpuContext>> GpuContext::create() {
  auto gpu = std::make_shared<GpuContext>();
  TRY(win::check_hr(CreateDXGIFactory1(IID_PPV_ARGS(&gpu->factory))), "CreateDXGIFactory1");
  win::ComPtr<IDXGIAdapter1> first;
  const bool has_adapter = SUCCEEDED(gpu->factory->EnumAdapters1(0, &first));
  HRESULT hardware = DXGI_ERROR_NOT_FOUND;
  if (has_adapter) hardware = make_device(first.Get(), D3D_DRIVER_TYPE_UNKNOWN, *gpu);
  if (FAILED(hardware)) {
    kLog.info("presenter: no hardware Direct3D 11 device; drawing with WARP", {{"error", os_error(hardware)}});
    if (auto made = win::check_hr(make_device(nullptr, D3D_DRIVER_TYPE_WARP, *gpu)); !made) {
      return fail(made.error().context("no GPU adapter for the window surface"));
    }
    gpu->software = true;
  }
  win::ComPtr<IDXGIDevice1> dxgi_device;
  TRY(win::check_hr(gpu->device.As(&dxgi_device)), "reaching the DXGI device");
  // At most one frame waits ahead of the display. Wine answers E_NOTIMPL, which leaves its own default.
  (void)dxgi_device->SetMaximumFrameLatency(1);
  win::ComPtr<IDXGIAdapter> adapter;
  TRY(win::check_hr(dxgi_device->GetAdapter(&adapter)), "reaching the display adapter");
  TRY(win::check_hr(adapter.As(&gpu->adapter)), "reaching the display adapter");
  // The swap chains must come from the factory of the device's own adapter.
  gpu->factory.Reset();
  TRY(win::check_hr(gpu->adapter->GetParent(IID_PPV_ARGS(&gpu->factory))), "reaching the DXGI factory");
  read_features(*gpu);
  if (!gpu->software) remember_ten_bit(*gpu);  // the first adapter's, made as the 10-bit question makes it
  gpu->tearing = offers_tearing(gpu->factory.Get());
  const std::string name = adapter_name(gpu->adapter.Get());
  const std::string_view backend = gpu->software ? "Direct3D 11 (WARP)" : "Direct3D 11";
  kLog.info("presenter: GPU selected (Direct3D 11, the decoders' own API, so their textures need no readback)",
            {{"backend", backend},
             {"adapter", name},
             {"nv12_textures", gpu->nv12_textures},
             {"p010_textures", gpu->p010_textures},
             {"p010_planes", gpu->p010_planes}});
  return gpu;
}

bool gpu_can_show_ten_bit() {
  static const bool answer = [] {
    std::optional<bool> known;
    {
      TenBitAnswer& remembered = ten_bit_answer();
      const std::scoped_lock lock(remembered.mutex);
      known = remembered.answer;
    }
    if (!known) {
      GpuContext probe;
      win::ComPtr<IDXGIFactory1> factory;
      win::ComPtr<IDXGIAdapter1> adapter;
      const bool found = SUCCEEDED(CreateDXGIFactory1(IID_PPV_ARGS(&factory))) &&
                         SUCCEEDED(factory->EnumAdapters1(0, &adapter)) &&
                         SUCCEEDED(make_device(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, probe));
      if (found) read_features(probe);
      known = found && probe.p010_textures;
    }
    if (*known) return true;
    const std::array<std::string_view, 2> needed{"P010 textures", "16-bit normalised planes"};
    kLog.info("presenter: this GPU cannot display 10-bit; 10-bit will not be requested", {{"needed", needed}});
    return false;
  }();
  return answer;
}

}  // namespace tavrel::present

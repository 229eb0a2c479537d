#include "playback/video/nvdec_texture_pool_win.hpp"

#include <dxgi1_2.h>

#include <chrono>
#include <format>

#include "common/base/log.hpp"

namespace tavrel::video::nvdec {
namespace {

using win::check_hr;
using win::ComPtr;

constexpr log::Target kLog{"vesk_client::nvdec::gpu_out"};
constexpr auto kCopyDeadline = std::chrono::milliseconds(200);

D3D11_TEXTURE2D_DESC plane_description(uint32_t width, uint32_t height, bool ten_bit, bool shareable) {
  return {width,
          height,
          1,
          1,
          ten_bit ? DXGI_FORMAT_R16_UNORM : DXGI_FORMAT_R8_UNORM,
          {1, 0},
          D3D11_USAGE_DEFAULT,
          D3D11_BIND_SHADER_RESOURCE,
          0,
          shareable ? UINT{D3D11_RESOURCE_MISC_SHARED | D3D11_RESOURCE_MISC_SHARED_NTHANDLE} : 0u};
}

Result<ComPtr<ID3D11Texture2D>> make_texture(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& description) {
  ComPtr<ID3D11Texture2D> texture;
  TRY(check_hr(device->CreateTexture2D(&description, nullptr, &texture)), "CreateTexture2D");
  if (!texture) return fail("CreateTexture2D returned nothing");
  return texture;
}

Result<win::Handle> share(ID3D11Texture2D* texture) {
  ComPtr<IDXGIResource1> resource;
  TRY(check_hr(texture->QueryInterface(IID_PPV_ARGS(&resource))), "IDXGIResource1");
  if (!resource) return fail(os_error(static_cast<uint32_t>(E_POINTER)).context("IDXGIResource1"));
  HANDLE handle = nullptr;
  TRY(check_hr(resource->CreateSharedHandle(nullptr, DXGI_SHARED_RESOURCE_READ | DXGI_SHARED_RESOURCE_WRITE, nullptr,
                                            &handle)),
      "CreateSharedHandle");
  return win::Handle(handle);
}

}  // namespace

Result<CudaD3d11Device> d3d11_device_for_cuda(const NvidiaDriver& driver, int ordinal) {
  ComPtr<IDXGIFactory1> factory;
  TRY(check_hr(CreateDXGIFactory1(IID_PPV_ARGS(&factory))), "CreateDXGIFactory1");
  ComPtr<IDXGIAdapter1> adapter;
  for (UINT index = 0;; ++index) {
    if (FAILED(factory->EnumAdapters1(index, &adapter)))
      return fail("no Direct3D adapter is the CUDA device {}", ordinal);
    CUdevice device = -1;
    if (driver.cuD3D11GetDevice(&device, adapter.Get()) == CUDA_SUCCESS && device == ordinal) break;
  }
  ComPtr<IDXGIAdapter> plain;
  TRY(check_hr(adapter.As(&plain)), "IDXGIAdapter");
  CudaD3d11Device made;
  const HRESULT created = D3D11CreateDevice(plain.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0,
                                            D3D11_SDK_VERSION, &made.device, nullptr, &made.context);
  if (FAILED(created))
    return fail(os_error(static_cast<uint32_t>(created)).context("D3D11 device on the CUDA adapter"));
  if (!made.device) return fail("D3D11CreateDevice returned no device");
  if (!made.context) return fail("D3D11CreateDevice returned no context");
  return made;
}

Result<SharedTexturePool> SharedTexturePool::create(CudaD3d11Device device) {
  SharedTexturePool pool(std::move(device));
  const D3D11_QUERY_DESC event{D3D11_QUERY_EVENT, 0};
  TRY(check_hr(pool.device_.device->CreateQuery(&event, &pool.query_)), "CreateQuery");
  if (!pool.query_) return fail("CreateQuery returned nothing");
  return pool;
}

Result<std::shared_ptr<PlanesSlot>> SharedTexturePool::make_slot(const NvidiaDriver& driver) {
  auto slot = std::make_shared<PlanesSlot>();
  ID3D11Device* device = device_.device.Get();
  for (size_t plane = 0; plane < 3; ++plane) {
    slot->registered[plane] = TRY(make_texture(device, plane_description(width_, height_, ten_bit_, false)));
    if (const CUresult status =
            driver.cuGraphicsD3D11RegisterResource(&slot->registrations[plane], slot->registered[plane].Get(), 0);
        status != CUDA_SUCCESS) {
      slot->registrations[plane] = nullptr;
      return fail(cuda_failure("cuGraphicsD3D11RegisterResource", status));
    }
    registrations_.push_back(slot->registrations[plane]);  // so that a failure part-way undoes it too
    slot->shared[plane] = TRY(make_texture(device, plane_description(width_, height_, ten_bit_, true)));
    slot->handles[plane] = TRY(share(slot->shared[plane].Get()));
  }
  return slot;
}

Result<> SharedTexturePool::ensure(const NvidiaDriver& driver, uint32_t width, uint32_t height, bool ten_bit) {
  owner_.check();
  if (ring_.built() && width == width_ && height == height_ && ten_bit == ten_bit_) return {};
  release_slots(driver);
  width_ = width;
  height_ = height;
  ten_bit_ = ten_bit;
  std::vector<std::shared_ptr<PlanesSlot>> slots;
  for (size_t i = 0; i < kSlots; ++i) {
    auto slot = make_slot(driver);
    if (!slot) {
      release_slots(driver);
      return fail(std::move(slot).error());
    }
    slots.push_back(std::move(*slot));
  }
  ring_.rebuild(std::move(slots));
  kLog.info("nvdec: shared texture pool ready; 4:4:4 frames stay on the GPU", {{"slots", kSlots},
                                                                               {"width", width},
                                                                               {"height", height},
                                                                               {"ten_bit", ten_bit},
                                                                               {"generation", ring_.generation()}});
  return {};
}

void SharedTexturePool::release_slots(const NvidiaDriver& driver) {
  owner_.check();
  for (CUgraphicsResource registration : registrations_) (void)driver.cuGraphicsUnregisterResource(registration);
  registrations_.clear();
  ring_.clear();  // slots that frames still hold keep their textures and handles until those frames go
  width_ = height_ = 0;
}

Result<> SharedTexturePool::copy_planes(const NvidiaDriver& driver, PlanesSlot& slot, CUdeviceptr address,
                                        unsigned pitch) {
  if (const CUresult status = driver.cuGraphicsMapResources(3, slot.registrations.data(), nullptr);
      status != CUDA_SUCCESS) {
    return fail(cuda_failure("cuGraphicsMapResources", status));
  }
  const uint64_t chroma_offset = uint64_t((height_ + 1) & ~1u) * pitch;
  std::optional<Error> failed;
  for (size_t plane = 0; plane < 3 && !failed; ++plane) {
    CUarray array = nullptr;
    if (const CUresult status = driver.cuGraphicsSubResourceGetMappedArray(&array, slot.registrations[plane], 0, 0);
        status != CUDA_SUCCESS) {
      failed = Error(std::format("cuGraphicsSubResourceGetMappedArray failed: CUresult {}", int(status)));
      break;
    }
    CUDA_MEMCPY2D copy{};
    copy.srcMemoryType = CU_MEMORYTYPE_DEVICE;
    copy.srcDevice = static_cast<CUdeviceptr>(address + plane * chroma_offset);
    copy.srcPitch = pitch;
    copy.dstMemoryType = CU_MEMORYTYPE_ARRAY;
    copy.dstArray = array;
    copy.WidthInBytes = size_t{width_} * (ten_bit_ ? 2 : 1);
    copy.Height = height_;
    if (const CUresult status = driver.cuMemcpy2D_v2(&copy); status != CUDA_SUCCESS) {
      failed = cuda_failure("cuMemcpy2D (device to texture)", status);
    }
  }
  const CUresult unmapped = driver.cuGraphicsUnmapResources(3, slot.registrations.data(), nullptr);
  if (failed) return fail(std::move(*failed));
  if (unmapped != CUDA_SUCCESS) return fail(cuda_failure("cuGraphicsUnmapResources", unmapped));
  if (const CUresult status = driver.cuCtxSynchronize(); status != CUDA_SUCCESS) {
    return fail(cuda_failure("cuCtxSynchronize", status));
  }
  ID3D11DeviceContext* context = device_.context.Get();
  for (size_t plane = 0; plane < 3; ++plane)
    context->CopyResource(slot.shared[plane].Get(), slot.registered[plane].Get());
  return wait_for_copies();
}

// Polled without sleeping, since a sleep costs a whole timer tick; bounded.
Result<> SharedTexturePool::wait_for_copies() {
  ID3D11DeviceContext* context = device_.context.Get();
  context->End(query_.Get());
  context->Flush();
  const auto deadline = std::chrono::steady_clock::now() + kCopyDeadline;
  for (;;) {
    BOOL done = FALSE;
    const HRESULT polled = context->GetData(query_.Get(), &done, sizeof done, 0);
    TRY(check_hr(polled), "GetData");
    if (polled == S_OK && done) return {};
    if (std::chrono::steady_clock::now() > deadline) {
      return fail("the copy into the shared textures did not finish within 200 ms");
    }
    SwitchToThread();
  }
}

Result<std::optional<PlanesFrame>> SharedTexturePool::copy_in(const NvidiaDriver& driver, CUdeviceptr address,
                                                              unsigned pitch, uint64_t pts_ms) {
  owner_.check();
  const auto slot = ring_.take_next();
  if (!slot) return std::nullopt;
  TRY(copy_planes(driver, *slot, address, pitch));
  PlanesFrame frame{.generation = ring_.generation(),
                    .lease = SlotRing<PlanesSlot>::lease(slot),
                    .width = width_,
                    .height = height_,
                    .ten_bit = ten_bit_,
                    .pts_ms = pts_ms};
  for (size_t plane = 0; plane < 3; ++plane) {
    frame.handles[plane] = reinterpret_cast<uintptr_t>(slot->handles[plane].get());
  }
  return frame;
}

}  // namespace tavrel::video::nvdec

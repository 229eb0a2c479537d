// NVIDIA's CUDA driver library for a computer without an NVIDIA GPU: one device, "Stand-in GPU", whose contexts are
// real objects, current per thread on a stack as the driver keeps them. What the driver refuses is refused with its
// status: a call before cuInit, a device other than 0, a context that is not live, a pop with none current.
//
// Graphics interoperation works on the real Direct3D 11 textures a caller registers: a mapped texture is a CUDA array,
// and a copy into it writes the rows through the immediate context of the texture's device. The stand-in GPU is
// every adapter when TAVREL_STANDIN_CUDA_ADAPTER is set; otherwise no adapter is, as on a computer whose display
// runs on another GPU, and cuD3D11GetDevice answers "not supported".
#include <windows.h>

#include <d3d11.h>
#include <ffnvcodec/dynlink_cuda.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "standins/nvidia_failures.hpp"

namespace {

struct Context {
  CUdevice device;
};

std::mutex lock;
bool initialised = false;
std::set<Context*> live;
// Per thread, and trivially destructible: the library may be freed before a thread that used it ends.
struct CurrentStack {
  Context* contexts[32];
  int depth;
  bool empty() const { return depth == 0; }
  Context* back() const { return contexts[depth - 1]; }
  bool push_back(Context* context) {
    if (depth == 32) return false;
    contexts[depth++] = context;
    return true;
  }
  void pop_back() { --depth; }
  void erase(Context* context) {
    int kept = 0;
    for (int i = 0; i < depth; ++i) {
      if (contexts[i] != context) contexts[kept++] = contexts[i];
    }
    depth = kept;
  }
};
thread_local CurrentStack current{};

constexpr CUresult kNotSupported = static_cast<CUresult>(801);
constexpr CUresult kInvalidValue = static_cast<CUresult>(1);
constexpr CUresult kInvalidContext = static_cast<CUresult>(201);
constexpr CUresult kInvalidDevice = static_cast<CUresult>(101);
constexpr CUresult kNotInitialised = static_cast<CUresult>(3);
constexpr CUresult kInvalidHandle = static_cast<CUresult>(400);
constexpr CUresult kAlreadyMapped = static_cast<CUresult>(208);
constexpr CUresult kNotMapped = static_cast<CUresult>(211);

// A registered texture; its address is the resource handle, and while mapped also the array handle.
struct Registration {
  ID3D11Texture2D* texture;  // the caller's: it unregisters before it lets the texture go
  bool mapped = false;
};
std::set<Registration*> registrations;  // under `lock`

Registration* registered(void* handle) {
  auto* registration = static_cast<Registration*>(handle);
  return registrations.contains(registration) ? registration : nullptr;
}

#define FAIL_IF_ASKED(call) \
  if (const int asked = standin::asked_failure(#call); asked != 0) return static_cast<CUresult>(asked)

bool ready() {
  const std::lock_guard held(lock);
  return initialised;
}

}  // namespace

extern "C" {

CUresult CUDAAPI cuInit(unsigned int flags) {
  FAIL_IF_ASKED(cuInit);
  if (flags != 0) return kInvalidValue;
  const std::lock_guard held(lock);
  initialised = true;
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuDeviceGet(CUdevice* device, int ordinal) {
  FAIL_IF_ASKED(cuDeviceGet);
  if (!ready()) return kNotInitialised;
  if (!device) return kInvalidValue;
  if (ordinal != 0) return kInvalidDevice;
  *device = 0;
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuDeviceGetName(char* name, int length, CUdevice device) {
  FAIL_IF_ASKED(cuDeviceGetName);
  if (!ready()) return kNotInitialised;
  if (device != 0) return kInvalidDevice;
  if (!name || length <= 0) return kInvalidValue;
  constexpr char kName[] = "Stand-in GPU";
  std::strncpy(name, kName, static_cast<size_t>(length) - 1);
  name[length - 1] = 0;
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuCtxCreate_v2(CUcontext* made, unsigned int flags, CUdevice device) {
  FAIL_IF_ASKED(cuCtxCreate_v2);
  if (!ready()) return kNotInitialised;
  if (!made || flags != 0) return kInvalidValue;
  if (device != 0) return kInvalidDevice;
  auto* context = new Context{device};
  {
    const std::lock_guard held(lock);
    live.insert(context);
  }
  (void)current.push_back(context);
  *made = reinterpret_cast<CUcontext>(context);
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuCtxDestroy_v2(CUcontext handle) {
  FAIL_IF_ASKED(cuCtxDestroy_v2);
  auto* context = reinterpret_cast<Context*>(handle);
  {
    const std::lock_guard held(lock);
    if (!live.erase(context)) return kInvalidContext;
  }
  current.erase(context);
  delete context;
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuCtxPushCurrent_v2(CUcontext handle) {
  FAIL_IF_ASKED(cuCtxPushCurrent_v2);
  auto* context = reinterpret_cast<Context*>(handle);
  {
    const std::lock_guard held(lock);
    if (!live.contains(context)) return kInvalidContext;
  }
  if (!current.push_back(context)) return static_cast<CUresult>(2);  // out of memory, as the driver would say
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuCtxPopCurrent_v2(CUcontext* popped) {
  FAIL_IF_ASKED(cuCtxPopCurrent_v2);
  if (current.empty()) return kInvalidContext;
  if (popped) *popped = reinterpret_cast<CUcontext>(current.back());
  current.pop_back();
  return CUDA_SUCCESS;
}

// Not called by the viewer: the decoder library asks it whether a context is current.
CUresult CUDAAPI cuCtxGetCurrent(CUcontext* context) {
  if (!context) return kInvalidValue;
  *context = current.empty() ? nullptr : reinterpret_cast<CUcontext>(current.back());
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuCtxSynchronize() {
  FAIL_IF_ASKED(cuCtxSynchronize);
  return current.empty() ? kInvalidContext : CUDA_SUCCESS;
}

// Device memory is the stand-in decoder's own memory in this process, so a copy to the host is a copy of rows, and a
// copy into a mapped texture is an update of its rows on the texture's own device.
static CUresult copy_to_array(const CUDA_MEMCPY2D& copy) {
  ID3D11Texture2D* texture = nullptr;
  {
    const std::lock_guard held(lock);
    Registration* registration = registered(copy.dstArray);
    if (!registration) return kInvalidHandle;
    if (!registration->mapped) return kNotMapped;
    texture = registration->texture;
  }
  D3D11_TEXTURE2D_DESC description{};
  texture->GetDesc(&description);
  const size_t texel = description.Format == DXGI_FORMAT_R16_UNORM ? 2 : 1;
  if (copy.dstXInBytes % texel != 0 || copy.WidthInBytes % texel != 0 ||
      copy.dstXInBytes + copy.WidthInBytes > description.Width * texel ||
      copy.dstY + copy.Height > description.Height) {
    return kInvalidValue;
  }
  const D3D11_BOX box{static_cast<UINT>(copy.dstXInBytes / texel),
                      static_cast<UINT>(copy.dstY),
                      0,
                      static_cast<UINT>((copy.dstXInBytes + copy.WidthInBytes) / texel),
                      static_cast<UINT>(copy.dstY + copy.Height),
                      1};
  ID3D11Device* device = nullptr;
  texture->GetDevice(&device);
  ID3D11DeviceContext* context = nullptr;
  device->GetImmediateContext(&context);
  context->UpdateSubresource(texture, 0, &box, reinterpret_cast<const void*>(copy.srcDevice),
                             static_cast<UINT>(copy.srcPitch), 0);
  context->Release();
  device->Release();
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuMemcpy2D_v2(const CUDA_MEMCPY2D* copy) {
  FAIL_IF_ASKED(cuMemcpy2D_v2);
  if (current.empty()) return kInvalidContext;
  if (!copy || copy->srcMemoryType != CU_MEMORYTYPE_DEVICE || !copy->srcDevice || copy->srcPitch < copy->WidthInBytes) {
    return kInvalidValue;
  }
  if (copy->dstMemoryType == CU_MEMORYTYPE_ARRAY) return copy_to_array(*copy);
  if (copy->dstMemoryType != CU_MEMORYTYPE_HOST || !copy->dstHost || copy->dstPitch < copy->WidthInBytes) {
    return kInvalidValue;
  }
  const auto* source = reinterpret_cast<const unsigned char*>(copy->srcDevice);
  auto* target = static_cast<unsigned char*>(copy->dstHost);
  for (size_t row = 0; row < copy->Height; ++row) {
    std::memcpy(target + row * copy->dstPitch, source + row * copy->srcPitch, copy->WidthInBytes);
  }
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuD3D11GetDevice(CUdevice* device, void* adapter) {
  FAIL_IF_ASKED(cuD3D11GetDevice);
  if (!ready()) return kNotInitialised;
  if (!device || !adapter) return kInvalidValue;
  if (GetEnvironmentVariableA("TAVREL_STANDIN_CUDA_ADAPTER", nullptr, 0) == 0) return kNotSupported;
  *device = 0;
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuGraphicsD3D11RegisterResource(CUgraphicsResource* made, void* resource, unsigned int flags) {
  FAIL_IF_ASKED(cuGraphicsD3D11RegisterResource);
  if (!ready()) return kNotInitialised;
  if (current.empty()) return kInvalidContext;
  if (!made || !resource || flags != 0) return kInvalidValue;
  ID3D11Texture2D* texture = nullptr;
  if (FAILED(static_cast<IUnknown*>(resource)->QueryInterface(IID_PPV_ARGS(&texture)))) return kInvalidHandle;
  texture->Release();  // the registration does not keep the texture alive
  D3D11_TEXTURE2D_DESC description{};
  texture->GetDesc(&description);
  if (description.Format != DXGI_FORMAT_R8_UNORM && description.Format != DXGI_FORMAT_R16_UNORM) return kInvalidValue;
  auto* registration = new Registration{texture};
  const std::lock_guard held(lock);
  registrations.insert(registration);
  *made = reinterpret_cast<CUgraphicsResource>(registration);
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuGraphicsUnregisterResource(CUgraphicsResource resource) {
  FAIL_IF_ASKED(cuGraphicsUnregisterResource);
  const std::lock_guard held(lock);
  Registration* registration = registered(resource);
  if (!registration) return kInvalidHandle;
  registrations.erase(registration);
  delete registration;
  return CUDA_SUCCESS;
}

// All or none: a resource that cannot be (un)mapped leaves the others as they were.
static CUresult set_mapped(unsigned int count, CUgraphicsResource* resources, bool mapped) {
  if (current.empty()) return kInvalidContext;
  if (count == 0 || !resources) return kInvalidValue;
  const std::lock_guard held(lock);
  for (unsigned int i = 0; i < count; ++i) {
    Registration* registration = registered(resources[i]);
    if (!registration) return kInvalidHandle;
    if (registration->mapped == mapped) return mapped ? kAlreadyMapped : kNotMapped;
  }
  for (unsigned int i = 0; i < count; ++i) registered(resources[i])->mapped = mapped;
  return CUDA_SUCCESS;
}

CUresult CUDAAPI cuGraphicsMapResources(unsigned int count, CUgraphicsResource* resources, CUstream) {
  FAIL_IF_ASKED(cuGraphicsMapResources);
  return set_mapped(count, resources, true);
}

CUresult CUDAAPI cuGraphicsUnmapResources(unsigned int count, CUgraphicsResource* resources, CUstream) {
  FAIL_IF_ASKED(cuGraphicsUnmapResources);
  return set_mapped(count, resources, false);
}

CUresult CUDAAPI cuGraphicsSubResourceGetMappedArray(CUarray* array, CUgraphicsResource resource, unsigned int index,
                                                     unsigned int level) {
  FAIL_IF_ASKED(cuGraphicsSubResourceGetMappedArray);
  if (!array || index != 0 || level != 0) return kInvalidValue;  // one layer, one mip level
  const std::lock_guard held(lock);
  Registration* registration = registered(resource);
  if (!registration) return kInvalidHandle;
  if (!registration->mapped) return kNotMapped;
  *array = reinterpret_cast<CUarray>(registration);
  return CUDA_SUCCESS;
}

}  // extern "C"

// NVIDIA's CUDA driver library for a computer without an NVIDIA GPU: one device, "Stand-in GPU", whose contexts are
// real objects, current per thread on a stack as the driver keeps them. What the driver refuses is refused with its
// status: a call before cuInit, a device other than 0, a context that is not live, a pop with none current. The
// graphics interoperation that the viewer's GPU path uses is not stood in for and answers "not supported".
#include <ffnvcodec/dynlink_cuda.h>

#include <cstring>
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

// Device memory is the stand-in decoder's own memory in this process, so a copy to the host is a copy of rows.
CUresult CUDAAPI cuMemcpy2D_v2(const CUDA_MEMCPY2D* copy) {
  FAIL_IF_ASKED(cuMemcpy2D_v2);
  if (current.empty()) return kInvalidContext;
  if (!copy || copy->srcMemoryType != CU_MEMORYTYPE_DEVICE || copy->dstMemoryType != CU_MEMORYTYPE_HOST ||
      !copy->srcDevice || !copy->dstHost || copy->srcPitch < copy->WidthInBytes ||
      copy->dstPitch < copy->WidthInBytes) {
    return kInvalidValue;
  }
  const auto* source = reinterpret_cast<const unsigned char*>(copy->srcDevice);
  auto* target = static_cast<unsigned char*>(copy->dstHost);
  for (size_t row = 0; row < copy->Height; ++row) {
    std::memcpy(target + row * copy->dstPitch, source + row * copy->srcPitch, copy->WidthInBytes);
  }
  return CUDA_SUCCESS;
}
CUresult CUDAAPI cuD3D11GetDevice(CUdevice*, void*) { return kNotSupported; }
CUresult CUDAAPI cuGraphicsD3D11RegisterResource(CUgraphicsResource*, void*, unsigned int) { return kNotSupported; }
CUresult CUDAAPI cuGraphicsUnregisterResource(CUgraphicsResource) { return kNotSupported; }
CUresult CUDAAPI cuGraphicsMapResources(unsigned int, CUgraphicsResource*, CUstream) { return kNotSupported; }
CUresult CUDAAPI cuGraphicsUnmapResources(unsigned int, CUgraphicsResource*, CUstream) { return kNotSupported; }
CUresult CUDAAPI cuGraphicsSubResourceGetMappedArray(CUarray*, CUgraphicsResource, unsigned int, unsigned int) {
  return kNotSupported;
}

}  // extern "C"

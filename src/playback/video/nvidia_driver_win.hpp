#pragma once

#include <windows.h>

// NVIDIA's published driver interface: the structure layouts and entry-point types come from the installed
// headers, so that they are never guessed.
#include <ffnvcodec/dynlink_cuda.h>
#include <ffnvcodec/dynlink_cuviddec.h>
#include <ffnvcodec/dynlink_nvcuvid.h>

#include <string>
#include <string_view>

#include "common/base/error.hpp"
#include "common/win/library.hpp"

// NVIDIA's two user-mode driver libraries, loaded at run time from the system folder only, when a 4:4:4 stream or
// the capability report asks for them: a computer without the driver still runs the viewer. The table is immutable
// once loaded and may be read from any thread; each decoder and each probe loads its own.
namespace tavrel::video::nvdec {

using tcuCtxSynchronize = CUresult CUDAAPI();  // not among the installed typedefs

// Every entry point the viewer calls, in load order: (library, name).
#define TAVREL_NVIDIA_ENTRY_POINTS(X)          \
  X(cuda, cuInit)                              \
  X(cuda, cuDeviceGet)                         \
  X(cuda, cuDeviceGetName)                     \
  X(cuda, cuCtxCreate_v2)                      \
  X(cuda, cuCtxDestroy_v2)                     \
  X(cuda, cuCtxPushCurrent_v2)                 \
  X(cuda, cuCtxPopCurrent_v2)                  \
  X(cuda, cuMemcpy2D_v2)                       \
  X(cuvid, cuvidGetDecoderCaps)                \
  X(cuvid, cuvidCreateDecoder)                 \
  X(cuvid, cuvidDestroyDecoder)                \
  X(cuvid, cuvidDecodePicture)                 \
  X(cuvid, cuvidMapVideoFrame64)               \
  X(cuvid, cuvidUnmapVideoFrame64)             \
  X(cuvid, cuvidCreateVideoParser)             \
  X(cuvid, cuvidParseVideoData)                \
  X(cuvid, cuvidDestroyVideoParser)            \
  X(cuda, cuD3D11GetDevice)                    \
  X(cuda, cuGraphicsD3D11RegisterResource)     \
  X(cuda, cuGraphicsUnregisterResource)        \
  X(cuda, cuGraphicsMapResources)              \
  X(cuda, cuGraphicsUnmapResources)            \
  X(cuda, cuGraphicsSubResourceGetMappedArray) \
  X(cuda, cuCtxSynchronize)

class NvidiaDriver {
 public:
  // nvcuda.dll, then nvcuvid.dll, then every entry point by name; the first failure frees whatever was loaded.
  static Result<NvidiaDriver> load();

#define TAVREL_NVIDIA_FIELD(library, name) t##name* name = nullptr;
  TAVREL_NVIDIA_ENTRY_POINTS(TAVREL_NVIDIA_FIELD)
#undef TAVREL_NVIDIA_FIELD

 private:
  NvidiaDriver(win::Library cuda, win::Library cuvid) : cuvid_(std::move(cuvid)), cuda_(std::move(cuda)) {}

  // Members go in reverse order: nvcuda.dll is freed first, nvcuvid.dll second.
  win::Library cuvid_;
  win::Library cuda_;
};

// "{step} failed: CUresult {status}", the form of every failed driver call.
Error cuda_failure(std::string_view step, CUresult status);

// A CUDA context, destroyed with its owner. It is current on no thread between operations: a user pushes it for
// the length of one operation and pops it again.
class CudaContext {
 public:
  CudaContext(const NvidiaDriver& driver, CUcontext context) : driver_(&driver), context_(context) {}
  CudaContext(CudaContext&& other) noexcept
      : driver_(other.driver_), context_(std::exchange(other.context_, nullptr)) {}
  CudaContext& operator=(CudaContext&&) = delete;
  ~CudaContext() {
    if (context_) driver_->cuCtxDestroy_v2(context_);
  }

  CUcontext get() const { return context_; }

 private:
  const NvidiaDriver* driver_;  // outlives the context
  CUcontext context_;
};

struct CudaDevice {
  std::string name;
  CudaContext context;
  int ordinal = 0;  // always device 0, also with several GPUs
};

// cuInit, device 0, its name and a new context, left current on no thread. The driver must outlive the device.
Result<CudaDevice> open_cuda_device(const NvidiaDriver& driver);

}  // namespace tavrel::video::nvdec

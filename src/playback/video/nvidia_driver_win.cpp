#include "playback/video/nvidia_driver_win.hpp"

#include <array>
#include <format>

#include "common/base/os_error.hpp"
#include "common/base/text.hpp"

namespace tavrel::video::nvdec {
namespace {

// The loader's own words for a failed call, with the system's error when it gave one.
std::string loader_text(std::string_view call, const Error& error) {
  const auto* os = error.find<OsError>();
  if (!os || os->code == 0) return std::format("{} failed, but system did not report the error", call);
  return std::format("{} failed: {}", call, error.chain());
}

Result<win::Library> load(const wchar_t* name, std::string_view shown, std::string_view hint) {
  auto library = win::Library::load_system(name);
  if (!library) return fail("{} is not loadable ({}): {}", shown, hint, loader_text("LoadLibraryExW", library.error()));
  return std::move(*library);
}

}  // namespace

Error cuda_failure(std::string_view step, CUresult status) {
  return Error(std::format("{} failed: CUresult {}", step, static_cast<int>(status)));
}

Result<NvidiaDriver> NvidiaDriver::load() {
  auto cuda = TRY(nvdec::load(L"nvcuda.dll", "nvcuda.dll", "is the NVIDIA driver installed?"));
  auto cuvid = TRY(nvdec::load(L"nvcuvid.dll", "nvcuvid.dll", "the NVIDIA driver ships it"));
  NvidiaDriver driver(std::move(cuda), std::move(cuvid));
#define TAVREL_NVIDIA_RESOLVE(library, name)                               \
  driver.name = driver.library##_.find<t##name>(#name);                    \
  if (!driver.name) {                                                      \
    return fail("{} is missing from the NVIDIA driver library: {}", #name, \
                loader_text("GetProcAddress", os_error(GetLastError())));  \
  }
  TAVREL_NVIDIA_ENTRY_POINTS(TAVREL_NVIDIA_RESOLVE)
#undef TAVREL_NVIDIA_RESOLVE
  return driver;
}

Result<CudaDevice> open_cuda_device(const NvidiaDriver& driver) {
  if (const CUresult status = driver.cuInit(0); status != CUDA_SUCCESS) return fail(cuda_failure("cuInit", status));
  CUdevice device = 0;
  if (const CUresult status = driver.cuDeviceGet(&device, 0); status != CUDA_SUCCESS) {
    return fail(cuda_failure("cuDeviceGet(0): no CUDA device", status));
  }
  std::array<char, 128> name{};
  (void)driver.cuDeviceGetName(name.data(), static_cast<int>(name.size() - 1), device);
  CUcontext context = nullptr;
  if (const CUresult status = driver.cuCtxCreate_v2(&context, 0, device); status != CUDA_SUCCESS) {
    return fail(cuda_failure("cuCtxCreate", status));
  }
  CUcontext popped = nullptr;
  (void)driver.cuCtxPopCurrent_v2(&popped);  // the caller starts with no context current
  return CudaDevice{to_valid_utf8(std::string_view(name.data())), CudaContext(driver, context), 0};
}

}  // namespace tavrel::video::nvdec

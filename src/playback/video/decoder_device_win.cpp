#include "playback/video/decoder_device_win.hpp"

#include <d3d10.h>

#include <mutex>

#include "common/base/log.hpp"
#include "playback/video/media_foundation_win.hpp"
#include "playback/video/mf_decoder.hpp"

namespace tavrel::video {
namespace {

using win::check_hr;
using win::ComPtr;

constexpr log::Target kLog{"vesk_client::h264"};

Result<DecoderDevice> make_device() {
  DecoderDevice made;
  const HRESULT created = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                            D3D11_CREATE_DEVICE_VIDEO_SUPPORT | D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                            nullptr, 0, D3D11_SDK_VERSION, &made.device, nullptr, nullptr);
  if (FAILED(created)) {
    return fail(Error(os_error(static_cast<uint32_t>(created))).context("D3D11 device for DXVA"));
  }
  if (!made.device) return fail("D3D11CreateDevice returned no device");
  ComPtr<ID3D10Multithread> multithread;
  TRY(check_hr(made.device->QueryInterface(IID_PPV_ARGS(&multithread))), "ID3D10Multithread");
  multithread->SetMultithreadProtected(TRUE);
  UINT token = 0;
  const mf::Functions* mf = TRY(mf::functions());
  TRY(check_hr(mf->create_device_manager(&token, &made.manager)), "MFCreateDXGIDeviceManager");
  if (!made.manager) return fail("no DXGI device manager");
  TRY(check_hr(made.manager->ResetDevice(made.device.Get(), token)), "DXGI manager ResetDevice");
  return made;
}

struct SharedDevice {
  std::mutex guard;
  std::optional<DecoderDevice> kept;
};

// Never destroyed, so that the device cannot go in the static teardown.
SharedDevice& shared() {
  static auto* const device = new SharedDevice;
  return *device;
}

}  // namespace

Result<DecoderDevice> shared_decoder_device() {
  SharedDevice& device = shared();
  const std::lock_guard lock(device.guard);
  if (!device.kept || FAILED(device.kept->device->GetDeviceRemovedReason())) device.kept = TRY(make_device());
  return *device.kept;
}

void prepare_decoder_device(const DecodeSettings& settings) {
  if (settings.h264_force_software) return;
  (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (!mf::functions()) return;
  if (const auto made = shared_decoder_device(); !made) {
    kLog.debug("h264: the decoders' device could not be made ahead; the first decoder tries again",
               {{"error", made.error()}});
  }
}

void release_decoder_device() {
  SharedDevice& device = shared();
  const std::lock_guard lock(device.guard);
  device.kept.reset();
}

}  // namespace tavrel::video

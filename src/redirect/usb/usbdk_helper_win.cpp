#include "redirect/usb/usbdk_helper_win.hpp"

#include <format>
#include <memory>
#include <mutex>
#include <vector>

#include "common/base/log.hpp"
#include "common/base/os_error.hpp"
#include "redirect/usb/transfer_wait.hpp"
#include "redirect/usb/usbdk_records.hpp"
#include "redirect/usb/usbip_message.hpp"

namespace tavrel::usb::usbdk {
namespace {

constexpr log::Target kLog{"vesk_client::usb"};

std::expected<Helper, std::string> load() {
  // Only the system folder, where UsbDk's installer puts it: a DLL beside the program or in the working folder
  // could otherwise stand in for the driver's.
  auto library = win::Library::load_system(L"UsbDkHelper.dll");
  if (!library) return std::unexpected(std::string(kNoUsbSupport));
  Helper helper{std::move(*library)};
  std::string missing;
  auto find = [&](auto& slot, const char* name) {
    if (!missing.empty()) return;
    slot = helper.library.find<std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>>(name);
    if (!slot)
      missing = std::format("UsbDkHelper.dll is not the version Tavrel knows: {}: {}", name, last_os_error().message());
  };
  find(helper.get_devices_list, "UsbDk_GetDevicesList");
  find(helper.release_devices_list, "UsbDk_ReleaseDevicesList");
  find(helper.get_configuration_descriptor, "UsbDk_GetConfigurationDescriptor");
  find(helper.release_configuration_descriptor, "UsbDk_ReleaseConfigurationDescriptor");
  find(helper.start_redirect, "UsbDk_StartRedirect");
  find(helper.stop_redirect, "UsbDk_StopRedirect");
  find(helper.read_pipe, "UsbDk_ReadPipe");
  find(helper.write_pipe, "UsbDk_WritePipe");
  find(helper.abort_pipe, "UsbDk_AbortPipe");
  find(helper.reset_pipe, "UsbDk_ResetPipe");
  find(helper.set_altsetting, "UsbDk_SetAltsetting");
  if (!missing.empty()) return std::unexpected(missing);  // the library is freed as `helper` goes
  return helper;
}

// Everything the driver was handed for one transfer. The driver writes into all of it until it completes.
struct InFlight {
  TransferRequest request{};
  OVERLAPPED completion{};
  Bytes buffer;
};

// Transfers given up on while the driver still held them: their memory stays for the life of the process, as the
// driver may yet complete them into it. Never destroyed, so that the process's exit frees none of it either.
void keep_abandoned(std::unique_ptr<InFlight> transfer) {
  static auto* const mutex = new std::mutex;
  static auto* const abandoned = new std::vector<std::unique_ptr<InFlight>>;
  const std::scoped_lock lock(*mutex);
  abandoned->push_back(std::move(transfer));
}

class WindowsPending final : public PendingTransfer {
 public:
  WindowsPending(const Helper& helper, HANDLE device, uint8_t endpoint, HANDLE event)
      : helper_(helper), device_(device), endpoint_(endpoint), event_(event) {}
  bool wait(Duration slice) override {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(slice).count();
    return WaitForSingleObject(event_, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
  }
  void abort() override { helper_.abort_pipe(device_, endpoint_); }
  Instant now() const override { return Clock::now(); }

 private:
  const Helper& helper_;
  HANDLE device_;
  uint8_t endpoint_;
  HANDLE event_;
};

}  // namespace

std::expected<const Helper*, std::string> load_usbdk_helper() {
  // Never freed: a lending's detached workers may still abort a transfer or give a device back while the process
  // exits.
  static const auto* const loaded = new std::expected<Helper, std::string>(load());
  if (!*loaded) return std::unexpected(loaded->error());
  return &**loaded;
}

std::expected<Transferred, int32_t> transfer(HANDLE device, uint8_t endpoint, uint64_t type, Bytes buffer, bool in,
                                             const CancelFlag& cancel) {
  const auto helper = load_usbdk_helper();
  if (!helper) return std::unexpected(kShutDown);
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event) return std::unexpected(kFailed);
  auto flight = std::make_unique<InFlight>();
  flight->buffer = std::move(buffer);
  flight->request = {endpoint, flight->buffer.data(), flight->buffer.size(), type, 0, nullptr, 0, 0, nullptr};
  flight->completion.hEvent = event;

  const Helper& usbdk = **helper;
  const int result = (in ? usbdk.read_pipe : usbdk.write_pipe)(device, &flight->request, &flight->completion);
  if (result == kTransferFailed) {
    kLog.debug("usb: UsbDk refused a transfer",
               {{"error", std::to_string(GetLastError())}, {"endpoint", std::to_string(endpoint)}});
    CloseHandle(event);
    return std::unexpected(kFailed);
  }
  if (result == kTransferPending) {
    WindowsPending pending(usbdk, device, endpoint, event);
    if (wait_for_transfer(pending, cancel) == WaitEnd::GaveUp) {
      CloseHandle(event);
      keep_abandoned(std::move(flight));
      return std::unexpected(kShutDown);
    }
  }
  CloseHandle(event);
  const int32_t status = usbd_status_errno(static_cast<uint32_t>(flight->request.status));
  if (status != kOk) return std::unexpected(status);
  return Transferred{std::move(flight->buffer), flight->request.transferred};
}

}  // namespace tavrel::usb::usbdk

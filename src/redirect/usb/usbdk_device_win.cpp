#include <cstring>
#include <mutex>

#include "redirect/usb/usbdk_access.hpp"
#include "redirect/usb/usbdk_helper_win.hpp"
#include "redirect/usb/usbdk_records.hpp"
#include "redirect/usb/usbip_message.hpp"

namespace tavrel::usb {
namespace {

using usbdk::Helper;

// A device taken from this computer through UsbDk: shared by the serving task and the endpoint threads, and given
// back as the last of them lets go.
class UsbDkDevice final : public UsbDevice {
 public:
  UsbDkDevice(HANDLE handle, InterfaceState state) : handle_(handle), state_(std::move(state)) {}
  ~UsbDkDevice() override {
    if (const auto helper = usbdk::load_usbdk_helper()) (*helper)->stop_redirect(handle_);
  }
  UsbDkDevice(const UsbDkDevice&) = delete;
  UsbDkDevice& operator=(const UsbDkDevice&) = delete;

  Outcome control_transfer(uint64_t setup, ByteView out, const CancelFlag& cancel) override {
    const size_t length = control_length(setup);
    auto done = usbdk::transfer(handle_, 0, 0, control_buffer(setup, out), control_is_in(setup), cancel);
    if (!done) return done.error();
    if (!control_is_in(setup)) return Bytes{};
    // The driver counts the data stage alone: the setup packet ahead of it in the buffer is not in the count.
    const size_t count = std::min<uint64_t>({length, done->count, done->buffer.size() - 8});
    return Bytes(done->buffer.begin() + 8, done->buffer.begin() + 8 + static_cast<ptrdiff_t>(count));
  }

  Outcome data_transfer(uint32_t endpoint, ByteView out, uint32_t in_length, const CancelFlag& cancel) override {
    const auto type = usbdk_pipe_type(endpoint);
    if (!type) return kNotCarried;
    const uint8_t address = endpoint_address(endpoint);
    const bool in = address & 0x80;
    Bytes buffer = in ? Bytes(in_length) : Bytes(out.begin(), out.end());
    auto done = usbdk::transfer(handle_, address, *type, std::move(buffer), in, cancel);
    if (!done) return done.error();
    if (!in) return Bytes{};
    done->buffer.resize(std::min<uint64_t>(in_length, done->count));
    return std::move(done->buffer);
  }

  int32_t set_configuration(uint8_t) override { return kOk; }

  int32_t set_alt_setting(uint8_t interface_number, uint8_t alt_setting) override {
    const auto helper = usbdk::load_usbdk_helper();
    if (!helper) return kShutDown;
    return (*helper)->set_altsetting(handle_, interface_number, alt_setting) ? kOk : kStalled;
  }

  int32_t clear_halt(uint8_t endpoint_address) override {
    const auto helper = usbdk::load_usbdk_helper();
    if (!helper) return kShutDown;
    return (*helper)->reset_pipe(handle_, endpoint_address) ? kOk : kStalled;
  }

  std::optional<InterfaceState> interface_state() const override {
    const std::scoped_lock lock(mutex_);
    return state_;
  }

 private:
  HANDLE handle_;
  mutable std::mutex mutex_;
  InterfaceState state_;
};

std::expected<std::vector<UsbDkEntry>, std::string> listed_devices(const Helper& usbdk) {
  void* array = nullptr;
  ULONG count = 0;
  if (!usbdk.get_devices_list(&array, &count) || !array) {
    return std::unexpected("UsbDk could not list this computer's USB devices");
  }
  auto entries = read_usbdk_list(ByteView(static_cast<const uint8_t*>(array), size_t{count} * kUsbDkEntrySize));
  usbdk.release_devices_list(array);
  return entries;
}

std::optional<Configuration> first_configuration(const Helper& usbdk, const UsbDkEntry& entry) {
  std::array<uint8_t, kUsbDkIdentitySize + 8> request{};  // the identity, then configuration index 0
  std::memcpy(request.data(), entry.identity.data(), kUsbDkIdentitySize);
  void* descriptor = nullptr;
  ULONG length = 0;
  if (!usbdk.get_configuration_descriptor(request.data(), &descriptor, &length) || !descriptor) return std::nullopt;
  const Bytes bytes(static_cast<const uint8_t*>(descriptor), static_cast<const uint8_t*>(descriptor) + length);
  usbdk.release_configuration_descriptor(descriptor);
  return parse_configuration(bytes);
}

}  // namespace

std::expected<void, std::string> usbdk_available() {
  if (auto helper = usbdk::load_usbdk_helper(); !helper) return std::unexpected(helper.error());
  return {};
}

OpenResult open_device(std::string_view instance_id, uint16_t vendor_id, uint16_t product_id,
                       std::optional<std::string> product) {
  const auto helper = usbdk::load_usbdk_helper();
  if (!helper) return std::unexpected(helper.error());
  const Helper& usbdk = **helper;
  auto entries = listed_devices(usbdk);
  if (!entries) return std::unexpected(entries.error());
  const auto chosen = choose_usbdk_entry(*entries, instance_id, vendor_id, product_id);
  if (!chosen) return std::unexpected(chosen.error());
  UsbDkEntry& entry = (*entries)[*chosen];
  if (!entry.descriptor_read()) return std::unexpected("the device's descriptor did not read");
  auto configuration = first_configuration(usbdk, entry);
  if (!configuration) return std::unexpected("UsbDk could not read the device's configuration");
  const HANDLE handle = usbdk.start_redirect(entry.identity.data());
  if (!handle || handle == INVALID_HANDLE_VALUE) {
    return std::unexpected("UsbDk could not take the device (is another program using it?)");
  }
  auto request = usbdk_attach_request(entry, *configuration, std::move(product));
  return OpenedDevice{std::move(request), std::make_shared<UsbDkDevice>(handle, std::move(configuration->interfaces))};
}

}  // namespace tavrel::usb

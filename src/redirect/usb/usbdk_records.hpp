#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/base/bytes.hpp"
#include "redirect/usb/attach_request.hpp"
#include "redirect/usb/usb_device.hpp"
#include "redirect/usb/usbip_message.hpp"

// The UsbDk driver's records as its helper library passes them (x64, little-endian), and the decisions made on
// them: which listed device is the one the person chose, what it announces, and what a finished transfer means.
// Plain code, any thread.
namespace tavrel::usb {

inline constexpr size_t kUsbDkEntrySize = 848;
inline constexpr size_t kUsbDkIdentitySize = 800;  // passed back to the driver unchanged

// The text shown whenever the helper library cannot be had.
inline constexpr std::string_view kNoUsbSupport =
    "USB support is not installed on this computer. Run the Tavrel installer again and tick \"USB devices\", or run "
    "(as an administrator): tavrel-client --install-usb-support";

struct UsbDkEntry {
  std::array<uint8_t, kUsbDkIdentitySize> identity{};
  std::string identity_text;  // device identifier, "\", instance identifier
  uint64_t port = 0;
  uint64_t speed = 0;
  std::array<uint8_t, 18> descriptor{};

  static UsbDkEntry read(ByteView entry);  // exactly kUsbDkEntrySize bytes
  bool descriptor_read() const { return descriptor[1] == 1; }
  uint16_t vendor_id() const { return load_le<uint16_t>(descriptor.data() + 8); }
  uint16_t product_id() const { return load_le<uint16_t>(descriptor.data() + 10); }
};

std::vector<UsbDkEntry> read_usbdk_list(ByteView entries);

// The listed device to open: the one whose identity is the instance identifier, else the only one of its kind.
std::expected<size_t, std::string> choose_usbdk_entry(std::span<const UsbDkEntry> entries, std::string_view instance_id,
                                                      uint16_t vendor_id, uint16_t product_id);

UsbAttachRequest usbdk_attach_request(const UsbDkEntry& entry, const Configuration& configuration,
                                      std::optional<std::string> product);

// A finished transfer's USBD status, as USB/IP's status.
int32_t usbd_status_errno(uint32_t status);

// A control transfer on endpoint 0: the setup packet, then wLength zeroes for IN or the OUT data.
Bytes control_buffer(uint64_t setup, ByteView out);
bool control_is_in(uint64_t setup);
uint16_t control_length(uint64_t setup);

// The driver's transfer type for an endpoint word's type: bulk 1, interrupt 2; none for the rest.
std::optional<uint64_t> usbdk_pipe_type(uint32_t endpoint);

}  // namespace tavrel::usb

#include "redirect/usb/usbdk_access.hpp"
#include "redirect/usb/usbdk_records.hpp"

// The native build has no UsbDk: it is a computer without USB support.
namespace tavrel::usb {

std::expected<void, std::string> usbdk_available() { return std::unexpected(std::string(kNoUsbSupport)); }

OpenResult open_device(std::string_view, uint16_t, uint16_t, std::optional<std::string>) {
  return std::unexpected(std::string(kNoUsbSupport));
}

}  // namespace tavrel::usb

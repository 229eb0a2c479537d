#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "redirect/usb/usb_device.hpp"

// Local USB devices through UsbDk, the redirection driver: its helper library is loaded from the system folder once
// per process, and a chosen device is taken from this computer for as long as its UsbDevice lives. Blocking; run
// off the session's runtime.
namespace tavrel::usb {

// Whether the helper library is there; a failed load is kept, so support installed later counts from the next start.
std::expected<void, std::string> usbdk_available();

// Takes the device whose instance identifier is given (or the only one plugged in with these ids) and reads what
// it will announce; `product` is the name the desktop is told.
OpenResult open_device(std::string_view instance_id, uint16_t vendor_id, uint16_t product_id,
                       std::optional<std::string> product);

}  // namespace tavrel::usb

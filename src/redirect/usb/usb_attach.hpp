#pragma once

#include <functional>
#include <string>

#include "redirect/usb/device_list.hpp"
#include "redirect/usb/usb_device.hpp"
#include "redirect/usb/usb_session.hpp"

// What the person does with a device line of either USB menu: attach it, detach it, or be told why it cannot go.
// choose_device runs on the window's thread; the lending it starts runs on the session's runtime.
namespace tavrel::usb {

// What choosing needs from this computer.
struct AttachWorld {
  std::function<std::expected<void, std::string>()> usb_support;
  // Blocking: finds the device by its key again and takes it; runs on a thread of its own.
  std::function<OpenResult(const std::string& key, uint16_t vendor_id, uint16_t product_id, std::string short_label)>
      open;
  std::function<bool(const std::string& text)> write_clipboard;  // false when the clipboard would not take it
};

// The text to show for the person's choice of the line with this key.
std::string choose_device(const std::string& key, const DeviceListSnapshot& snapshot, UsbSession& session,
                          const AttachWorld& world);
std::string attach(const UsbDeviceEntry& entry, UsbSession& session, const AttachWorld& world);
std::string detach(const std::string& key, const std::string& label, UsbSession& session);

// The label without the bracketed ids: the name the desktop is told.
std::string short_label(std::string_view label);

// The product's world: UsbDk, the enumeration and the given clipboard writer.
AttachWorld this_computer(std::function<bool(const std::string& text)> write_clipboard);

}  // namespace tavrel::usb

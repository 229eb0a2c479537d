#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "redirect/usb/attach_request.hpp"
#include "redirect/usb/usb_category.hpp"

// What kind of device each of this computer's USB devices is, and what the menus show for it.
namespace tavrel::usb {

// One present device, as the enumeration found it.
struct DeviceRecord {
  std::string key;  // bus id, "-", the port path from the root hub, and "#" and the serial number when there is one
  std::string instance_id;
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint8_t device_class = 0;
  std::vector<InterfaceClass> interfaces;
  std::optional<std::string> product;
  std::optional<std::string> manufacturer;
};

// A kind the policy speaks of, or why the device stays on this computer.
using Classification = std::variant<UsbCategory, std::string>;
Classification classify_device(const DeviceRecord& device);

bool is_hub(const DeviceRecord& device);
bool looks_like_security_key(const DeviceRecord& device);
bool is_3d_mouse_id(uint16_t vendor_id, uint16_t product_id);

std::string device_label(const DeviceRecord& device);

// The menu lines of the devices, hubs left out, lendable ones first, each group by label.
std::vector<UsbDeviceEntry> list_devices(const std::vector<DeviceRecord>& devices);

// What the person may do with an entry now.
struct SessionPolicy {
  std::optional<std::vector<UsbCategory>> allowed;  // none: the desktop has not said
  bool share_on = true;
  bool desktop_takes_usb = false;
};
UsbEntryState entry_state(const UsbDeviceEntry& entry, const SessionPolicy& policy, bool attached);

}  // namespace tavrel::usb

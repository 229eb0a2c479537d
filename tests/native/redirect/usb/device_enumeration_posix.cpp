#include "redirect/usb/device_list.hpp"

// The native build sees no USB devices.
namespace tavrel::usb {

std::vector<DeviceRecord> enumerate_usb_devices() { return {}; }

}  // namespace tavrel::usb

#pragma once

#include <string>

#include "redirect/usb/usb_category.hpp"

// How a device appears as a line of either USB menu: its label with what its state adds, and whether choosing it
// does anything. Plain code.
namespace tavrel::usb {

struct UsbMenuLine {
  std::string text;
  bool enabled = true;  // greyed out when choosing it could only repeat what the line says
};

UsbMenuLine usb_menu_line(const UsbDeviceEntry& entry);

}  // namespace tavrel::usb

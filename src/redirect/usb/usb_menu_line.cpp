#include "redirect/usb/usb_menu_line.hpp"

#include <format>

#include "common/base/overloaded.hpp"

namespace tavrel::usb {

UsbMenuLine usb_menu_line(const UsbDeviceEntry& entry) {
  return std::visit(
      Overloaded{
          [&](const Available&) { return UsbMenuLine{entry.label, true}; },
          [&](const StaysHere& here) { return UsbMenuLine{std::format("{} ({})", entry.label, here.reason), false}; },
          // Choosing it puts its details on the clipboard for the administrator.
          [&](const NotAllowed&) { return UsbMenuLine{entry.label + " (turned off by your organization)", true}; },
          [&](const ShareOff&) { return UsbMenuLine{entry.label + " (Share USB Devices is off)", false}; },
          [&](const DesktopTakesNoUsb&) {
            return UsbMenuLine{entry.label + " (this desktop does not take USB devices)", false};
          },
          [&](const Attached&) { return UsbMenuLine{entry.label + " (attached; choose to detach)", true}; },
      },
      entry.state);
}

}  // namespace tavrel::usb

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// The kinds of USB device that a desktop's policy speaks of, and one line of the USB menus.
namespace tavrel::usb {

enum class UsbCategory : uint8_t {
  Fido2 = 0,
  Smartcard = 1,
  Hid = 2,
  Printer = 3,
  Audio = 4,
  MassStorage = 5,
  Other = 6,
  Mouse3d = 7,
  LicenseDongle = 8,
  SecurityKey = 9,
  UsbCommunications = 10,
  Last = UsbCommunications,
};

std::string_view category_label(UsbCategory category);
std::string_view category_feature(UsbCategory category);
// The kinds that may be lent at all; the desktop's answer can only narrow them.
bool may_be_lent(UsbCategory category);

struct Available {
  UsbCategory category;
  bool operator==(const Available&) const = default;
};
struct StaysHere {
  std::string reason;
  bool operator==(const StaysHere&) const = default;
};
struct NotAllowed {
  UsbCategory category;
  bool operator==(const NotAllowed&) const = default;
};
struct ShareOff {
  bool operator==(const ShareOff&) const = default;
};
struct DesktopTakesNoUsb {
  bool operator==(const DesktopTakesNoUsb&) const = default;
};
struct Attached {
  bool operator==(const Attached&) const = default;
};
using UsbEntryState = std::variant<Available, StaysHere, NotAllowed, ShareOff, DesktopTakesNoUsb, Attached>;

struct UsbDeviceEntry {
  UsbEntryState state;
  std::string key;
  std::string label;
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;

  bool operator==(const UsbDeviceEntry&) const = default;
};

}  // namespace tavrel::usb

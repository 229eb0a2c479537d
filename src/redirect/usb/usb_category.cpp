#include "redirect/usb/usb_category.hpp"

#include <algorithm>

#include "common/base/enum_table.hpp"
#include "stream/lanes/feature_lane.hpp"

namespace tavrel::usb {
namespace {

struct CategoryRow {
  std::string_view label;
  std::string_view feature;
};

constexpr EnumTable<UsbCategory, CategoryRow> kCategories({
    {"Security keys", "usb:security-key"},
    {"Smart cards", "usb:smartcard"},
    {"Input devices", "usb:hid"},
    {"Printers", "usb:printer"},
    {"Audio devices", "usb:audio"},
    {"Storage devices", "usb:storage"},
    {"Other USB devices", "usb:other"},
    {"3D mice", "usb:3d-mouse"},
    {"License dongles", "usb:license-dongle"},
    {"Security keys as USB devices", "usb:security-key-device"},
    {"Network adapters, modems and serial ports", "usb:communications"},
});

}  // namespace

std::string_view category_label(UsbCategory category) { return kCategories[category].label; }

std::string_view category_feature(UsbCategory category) { return kCategories[category].feature; }

bool may_be_lent(UsbCategory category) {
  return std::ranges::contains(lanes::kLendableUsbTypes, static_cast<uint8_t>(category));
}

}  // namespace tavrel::usb

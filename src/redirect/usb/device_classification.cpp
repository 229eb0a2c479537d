#include "redirect/usb/device_classification.hpp"

#include <algorithm>
#include <format>
#include <initializer_list>

#include "common/base/text.hpp"

namespace tavrel::usb {
namespace {

constexpr std::string_view kMixedKey = "a security key with parts that are not a security key's";
constexpr std::string_view kStays = "stays on this computer";

bool has_class(const DeviceRecord& device, uint8_t klass) {
  return device.device_class == klass ||
         std::ranges::any_of(device.interfaces, [&](const InterfaceClass& i) { return i.klass == klass; });
}

bool has_interface(const DeviceRecord& device, InterfaceClass wanted) {
  return std::ranges::contains(device.interfaces, wanted);
}

bool only_classes(const DeviceRecord& device, std::initializer_list<uint8_t> classes) {
  auto listed = [&](uint8_t klass) { return std::ranges::contains(classes, klass); };
  const bool device_ok = device.device_class == 0 || device.device_class == 0xEF || listed(device.device_class);
  return device_ok && std::ranges::all_of(device.interfaces, [&](const InterfaceClass& i) { return listed(i.klass); });
}

bool only_class(const DeviceRecord& device, uint8_t klass) {
  const bool device_ok = device.device_class == 0 || device.device_class == 0xEF || device.device_class == klass;
  return has_class(device, klass) && device_ok &&
         std::ranges::all_of(device.interfaces, [&](const InterfaceClass& i) { return i.klass == klass; });
}

bool is_communications(const DeviceRecord& device) {
  return has_class(device, 2) || has_class(device, 10) ||
         std::ranges::any_of(device.interfaces,
                             [](const InterfaceClass& i) { return i.klass == 0xEF && i.subclass == 4; });
}

// A device that calls itself a security key is lent only when every part of it is one.
std::optional<std::string> security_key_refusal(const DeviceRecord& device) {
  if (device.device_class != 0 && device.device_class != 3) return std::string(kMixedKey);
  const bool known_vendor = device.vendor_id == 0x1050 || device.vendor_id == 0x096E;
  for (const InterfaceClass& part : device.interfaces) {
    if (known_vendor) {
      const bool smart_card = part.klass == 11;
      const bool hid = part.klass == 3 && !(part.subclass == 1 && part.protocol != 1);
      if (!smart_card && !hid) return std::string(kMixedKey);
    } else if (part.klass == 3 && part.subclass == 1) {
      return std::string(part.protocol == 1 ? "a keyboard that only says it is a security key" : kMixedKey);
    } else if (part.klass != 3 && part.klass != 11) {
      return std::string(kMixedKey);
    }
  }
  return std::nullopt;
}

bool is_lendable_first(const UsbDeviceEntry& entry) { return std::holds_alternative<Available>(entry.state); }

}  // namespace

bool is_hub(const DeviceRecord& device) { return has_class(device, 9); }

bool looks_like_security_key(const DeviceRecord& device) {
  if (device.vendor_id == 0x1050) return true;
  const std::string product = ascii_lower(device.product.value_or(""));
  return product.contains("fido") || product.contains("security key") || product.contains("u2f");
}

bool is_3d_mouse_id(uint16_t vendor_id, uint16_t product_id) {
  return (vendor_id == 0x046D && product_id >= 0xC603 && product_id <= 0xC62F) || vendor_id == 0x256F;
}

Classification classify_device(const DeviceRecord& device) {
  if (is_hub(device)) return std::string("hubs are part of this computer");
  if (looks_like_security_key(device)) {
    if (auto refusal = security_key_refusal(device)) return *std::move(refusal);
    return UsbCategory::SecurityKey;
  }
  if (has_interface(device, {3, 1, 1}) || has_interface(device, {3, 1, 2})) return std::string(kStays);
  if (has_class(device, 0xE0)) return std::string(kStays);
  if (has_class(device, 14) || has_class(device, 1)) return std::string("cameras and audio are not sent as USB");
  if (has_class(device, 8) || has_class(device, 6)) return UsbCategory::MassStorage;
  if (is_communications(device)) return UsbCategory::UsbCommunications;
  if (is_3d_mouse_id(device.vendor_id, device.product_id) && only_classes(device, {3})) return UsbCategory::Mouse3d;
  if ((device.vendor_id == 0x0529 || device.vendor_id == 0x064F) && only_classes(device, {0xFF, 3, 11})) {
    return UsbCategory::LicenseDongle;
  }
  if (only_class(device, 7)) return UsbCategory::Printer;
  if (only_class(device, 11)) return UsbCategory::Smartcard;
  if (only_class(device, 3)) return UsbCategory::Hid;
  return UsbCategory::Other;
}

std::string device_label(const DeviceRecord& device) {
  const std::string product(trim(device.product.value_or("")));
  const std::string maker(trim(device.manufacturer.value_or("")));
  std::string name;
  if (product.empty()) {
    name = maker.empty() ? "USB device" : maker + " device";
  } else if (maker.empty() || ascii_lower(product).contains(ascii_lower(maker))) {
    name = product;
  } else {
    name = std::format("{} ({})", product, maker);
  }
  if (is_3d_mouse_id(device.vendor_id, device.product_id) && !ascii_lower(name).contains("3d")) name += ", 3D mouse";
  return std::format("{} [{:04x}:{:04x}]", replace_all(name, "&", "and"), device.vendor_id, device.product_id);
}

std::vector<UsbDeviceEntry> list_devices(const std::vector<DeviceRecord>& devices) {
  std::vector<UsbDeviceEntry> entries;
  for (const DeviceRecord& device : devices) {
    if (is_hub(device)) continue;
    auto kind = classify_device(device);
    UsbEntryState state = std::holds_alternative<UsbCategory>(kind)
                              ? UsbEntryState(Available{std::get<UsbCategory>(kind)})
                              : UsbEntryState(StaysHere{std::get<std::string>(std::move(kind))});
    entries.push_back({std::move(state), device.key, device_label(device), device.vendor_id, device.product_id});
  }
  std::ranges::stable_sort(entries, [](const UsbDeviceEntry& a, const UsbDeviceEntry& b) {
    if (is_lendable_first(a) != is_lendable_first(b)) return is_lendable_first(a);
    return ascii_lower(a.label) < ascii_lower(b.label);
  });
  return entries;
}

UsbEntryState entry_state(const UsbDeviceEntry& entry, const SessionPolicy& policy, bool attached) {
  const auto* available = std::get_if<Available>(&entry.state);
  if (!available) return entry.state;
  if (attached) return Attached{};
  if (policy.allowed && !policy.desktop_takes_usb) return DesktopTakesNoUsb{};
  if (!policy.share_on) return ShareOff{};
  // Until a desktop has said what its organisation allows, nothing is said to be turned off by it. Once it has,
  // only the kinds that may be lent at all, and of those only what it allows.
  const bool allowed = !policy.allowed || (may_be_lent(available->category) &&
                                           std::ranges::contains(*policy.allowed, available->category));
  if (!allowed) return NotAllowed{available->category};
  return entry.state;
}

}  // namespace tavrel::usb

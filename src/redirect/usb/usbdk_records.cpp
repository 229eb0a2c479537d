#include "redirect/usb/usbdk_records.hpp"

#include <algorithm>
#include <cstring>

#include "common/base/text.hpp"

namespace tavrel::usb {
namespace {

constexpr size_t kIdentifierUnits = 200;

std::string identifier_text(const uint8_t* at) {
  std::u16string units;
  for (size_t i = 0; i < kIdentifierUnits; ++i) {
    const char16_t unit = load_le<uint16_t>(at + 2 * i);
    if (unit == 0) break;
    units.push_back(unit);
  }
  return to_utf8(units);
}

}  // namespace

UsbDkEntry UsbDkEntry::read(ByteView bytes) {
  UsbDkEntry entry;
  std::memcpy(entry.identity.data(), bytes.data(), kUsbDkIdentitySize);
  entry.identity_text = identifier_text(bytes.data()) + "\\" + identifier_text(bytes.data() + 400);
  entry.port = load_le<uint64_t>(bytes.data() + 808);
  entry.speed = load_le<uint64_t>(bytes.data() + 816);
  std::memcpy(entry.descriptor.data(), bytes.data() + 824, entry.descriptor.size());
  return entry;
}

std::vector<UsbDkEntry> read_usbdk_list(ByteView entries) {
  std::vector<UsbDkEntry> list;
  for (size_t at = 0; at + kUsbDkEntrySize <= entries.size(); at += kUsbDkEntrySize) {
    list.push_back(UsbDkEntry::read(entries.subspan(at, kUsbDkEntrySize)));
  }
  return list;
}

std::expected<size_t, std::string> choose_usbdk_entry(std::span<const UsbDkEntry> entries, std::string_view instance_id,
                                                      uint16_t vendor_id, uint16_t product_id) {
  std::vector<size_t> named, of_kind;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (equals_ignoring_case(entries[i].identity_text, instance_id)) named.push_back(i);
    if (entries[i].descriptor_read() && entries[i].vendor_id() == vendor_id && entries[i].product_id() == product_id)
      of_kind.push_back(i);
  }
  if (named.size() == 1) return named.front();
  if (of_kind.empty()) return std::unexpected("UsbDk does not see that device; unplug it and plug it in again");
  if (of_kind.size() > 1)
    return std::unexpected("more than one device of that kind is plugged in, and UsbDk cannot tell them apart");
  return of_kind.front();
}

UsbAttachRequest usbdk_attach_request(const UsbDkEntry& entry, const Configuration& configuration,
                                      std::optional<std::string> product) {
  const uint8_t* d = entry.descriptor.data();
  return {
      .busnum = 1,
      .devnum = usbip_devnum(entry.port),
      .speed = usbip_speed(entry.speed > 0xFFFF'FFFFu ? 0 : static_cast<uint32_t>(entry.speed)),
      .id_vendor = entry.vendor_id(),
      .id_product = entry.product_id(),
      .bcd_device = load_le<uint16_t>(d + 12),
      .device_class = d[4],
      .device_subclass = d[5],
      .device_protocol = d[6],
      .configuration_value = configuration.value,
      .num_configurations = d[17],
      .num_interfaces = configuration.interface_count,
      .interfaces = configuration.classes,
      .product = std::move(product),
  };
}

int32_t usbd_status_errno(uint32_t status) {
  switch (status) {
    case 0:
      return kOk;
    case 0xC0010000u:  // cancelled
      return kUnlinked;
    case 0xC0000004u:  // stall
      return kStalled;
    default:
      return kFailed;
  }
}

bool control_is_in(uint64_t setup) { return (setup & 0x80) != 0; }
uint16_t control_length(uint64_t setup) { return static_cast<uint16_t>(setup >> 48); }

Bytes control_buffer(uint64_t setup, ByteView out) {
  Bytes buffer(8);
  store_le(buffer.data(), setup);
  const size_t length = control_length(setup);
  if (control_is_in(setup)) {
    buffer.resize(8 + length);
  } else {
    const auto data = out.first(std::min(out.size(), length));
    buffer.insert(buffer.end(), data.begin(), data.end());
  }
  return buffer;
}

std::optional<uint64_t> usbdk_pipe_type(uint32_t endpoint) {
  switch (endpoint >> 24 & 3) {
    case 2:
      return 1;
    case 3:
      return 2;
    default:
      return std::nullopt;
  }
}

}  // namespace tavrel::usb

#include "redirect/usb/attach_request.hpp"

#include <algorithm>

namespace tavrel::usb {

Bytes UsbAttachRequest::encode() const {
  Bytes body;
  body.reserve(32 + 3 * interfaces.size() + (product ? 9 + product->size() : 1));
  quic::CompactWriter out(body);
  out.u32(busnum);
  out.u32(devnum);
  out.u32(speed);
  out.u16(id_vendor);
  out.u16(id_product);
  out.u16(bcd_device);
  for (uint8_t byte :
       {device_class, device_subclass, device_protocol, configuration_value, num_configurations, num_interfaces}) {
    out.u8(byte);
  }
  out.u64(interfaces.size());
  for (const InterfaceClass& item : interfaces) {
    out.u8(item.klass);
    out.u8(item.subclass);
    out.u8(item.protocol);
  }
  out.u8(product ? 1 : 0);
  if (product) out.text(*product);
  return body;
}

Result<AttachAnswer> AttachAnswer::read(quic::CompactReader& reader) {
  AttachAnswer answer;
  answer.attached = TRY(reader.boolean(), "reading the desktop's answer");
  answer.reason = TRY(reader.text(), "reading the desktop's answer");
  return answer;
}

uint32_t usbip_devnum(uint64_t port) {
  if (port == 0 || port > UINT32_MAX) return 1;
  return static_cast<uint32_t>(std::min<uint64_t>(port, 127));
}

uint32_t usbip_speed(uint32_t driver_speed) {
  switch (driver_speed) {
    case 1:
      return 1;
    case 3:
      return 3;
    case 4:
      return 5;
    default:
      return 2;
  }
}

void add_interface_class(std::vector<InterfaceClass>& classes, InterfaceClass klass) {
  if (!std::ranges::contains(classes, klass)) classes.push_back(klass);
}

}  // namespace tavrel::usb

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "transport/quic/compact.hpp"

// How a lent device announces itself on its lane before USB/IP begins, and the desktop's answer.
namespace tavrel::usb {

struct InterfaceClass {
  uint8_t klass = 0;
  uint8_t subclass = 0;
  uint8_t protocol = 0;
  bool operator==(const InterfaceClass&) const = default;
};

struct UsbAttachRequest {
  uint32_t busnum = 1;
  uint32_t devnum = 1;
  uint32_t speed = 2;
  uint16_t id_vendor = 0;
  uint16_t id_product = 0;
  uint16_t bcd_device = 0;
  uint8_t device_class = 0;
  uint8_t device_subclass = 0;
  uint8_t device_protocol = 0;
  uint8_t configuration_value = 0;
  uint8_t num_configurations = 0;
  uint8_t num_interfaces = 0;
  std::vector<InterfaceClass> interfaces;  // each triple of the first configuration once, in order of appearance
  std::optional<std::string> product;

  Bytes encode() const;  // the body, sized exactly
};

struct AttachAnswer {
  bool attached = false;
  std::string reason;  // the desktop's words when it refuses
  static Result<AttachAnswer> read(quic::CompactReader& reader);
};

inline constexpr uint32_t kLargestAttachAnswer = 16'384;

// The driver's port number as USB/IP's device number: 1 to 127.
uint32_t usbip_devnum(uint64_t port);
// The driver's speed (1 low, 2 full, 3 high, 4 super) as USB/IP's code.
uint32_t usbip_speed(uint32_t driver_speed);

// Adds a triple unless it is there already.
void add_interface_class(std::vector<InterfaceClass>& classes, InterfaceClass klass);

}  // namespace tavrel::usb

#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "common/base/bytes.hpp"
#include "redirect/usb/attach_request.hpp"
#include "redirect/usb/serve_table.hpp"

// A lendable local device: blocking transfers that end early when their cancel flag is set. Shared by the serving
// task and the endpoint threads; thread-safe. Failures are negative errno values, as USB/IP carries them.
namespace tavrel::usb {

using Outcome = std::variant<Bytes, int32_t>;  // IN data (empty for OUT), or an errno

class UsbDevice {
 public:
  virtual ~UsbDevice() = default;
  virtual Outcome control_transfer(uint64_t setup, ByteView out, const CancelFlag& cancel) = 0;
  virtual Outcome data_transfer(uint32_t endpoint, ByteView out, uint32_t in_length, const CancelFlag& cancel) = 0;
  virtual int32_t set_configuration(uint8_t value) = 0;
  virtual int32_t set_alt_setting(uint8_t interface_number, uint8_t alt_setting) = 0;
  virtual int32_t clear_halt(uint8_t endpoint_address) = 0;
  virtual std::optional<InterfaceState> interface_state() const = 0;
};

// A device taken for lending, with what it announces to the desktop.
struct OpenedDevice {
  UsbAttachRequest request;
  std::shared_ptr<UsbDevice> device;
};
using OpenResult = std::expected<OpenedDevice, std::string>;  // or why the device could not be opened

// Carries out one submitted request: standard requests that change the device's settings are applied here and kept
// in the table, everything else goes to the device.
Outcome carry_out(const Submit& submit, UsbDevice& device, ServeTable& table, const CancelFlag& cancel);

// The first configuration's interfaces, as a configuration descriptor lists them.
struct Configuration {
  uint8_t value = 0;
  uint8_t interface_count = 0;
  InterfaceState interfaces;
  std::vector<InterfaceClass> classes;  // each (class, subclass, protocol) once, in order
};
std::optional<Configuration> parse_configuration(ByteView descriptor);

}  // namespace tavrel::usb

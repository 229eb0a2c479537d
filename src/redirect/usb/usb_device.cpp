#include "redirect/usb/usb_device.hpp"

#include <set>

namespace tavrel::usb {
namespace {

constexpr uint8_t kSetConfiguration = 9, kSetInterface = 11, kClearFeature = 1;
constexpr uint8_t kTypeIsochronous = 1;

Outcome done_or(int32_t status) { return status == kOk ? Outcome(Bytes{}) : Outcome(status); }

}  // namespace

Outcome carry_out(const Submit& submit, UsbDevice& device, ServeTable& table, const CancelFlag& cancel) {
  const uint8_t key = endpoint_key(submit);
  if (key == 0) {
    const auto& setup = submit.setup;
    const uint8_t request_type = setup[0], request = setup[1];
    const uint16_t value = static_cast<uint16_t>(setup[2] | setup[3] << 8);
    const uint8_t index_low = setup[4];
    if (request_type == 0x00 && request == kSetConfiguration) {
      const int32_t status = device.set_configuration(static_cast<uint8_t>(value));
      if (status == kOk) table.configured(device.interface_state());
      return done_or(status);
    }
    if (request_type == 0x01 && request == kSetInterface) {
      const int32_t status = device.set_alt_setting(index_low, static_cast<uint8_t>(value));
      if (status == kOk) table.alt_setting_chosen(index_low, static_cast<uint8_t>(value));
      return done_or(status);
    }
    if (request_type == 0x02 && request == kClearFeature && value == 0) {  // ENDPOINT_HALT
      if (!table.find_endpoint(index_low)) return kStalled;
      return done_or(device.clear_halt(index_low));
    }
    uint64_t word = 0;
    for (size_t i = 0; i < 8; ++i) word |= uint64_t{setup[i]} << (8 * i);
    return device.control_transfer(word, submit.out, cancel);
  }
  const auto endpoint = table.find_endpoint(key);
  if (!endpoint) return kStalled;
  if (endpoint_type(*endpoint) == kTypeIsochronous) return kNotCarried;
  return device.data_transfer(*endpoint, submit.out, submit.transfer_buffer_length, cancel);
}

std::optional<Configuration> parse_configuration(ByteView bytes) {
  if (bytes.size() <= 8 || bytes[1] != 2 || bytes[0] < 9) return std::nullopt;
  const size_t total = load_le<uint16_t>(bytes.data() + 2);
  if (total < bytes[0]) return std::nullopt;
  Configuration configuration{.value = bytes[5], .interface_count = bytes[4]};
  std::set<std::pair<uint8_t, uint8_t>> seen;
  const size_t end = std::min(bytes.size(), total);
  for (size_t at = bytes[0]; at < end;) {
    const size_t length = bytes[at];
    if (end - at < 2 || at + length > end) {
      if (bytes.size() >= total) return std::nullopt;  // the descriptor held all it announced, and is broken
      break;
    }
    if (length < 2) return std::nullopt;
    const uint8_t type = bytes[at + 1];
    if (type == 4) {
      if (length < 9 || !seen.emplace(bytes[at + 2], bytes[at + 3]).second) return std::nullopt;
      configuration.interfaces.push_back({bytes[at + 2], bytes[at + 3], {}});
      add_interface_class(configuration.classes, {bytes[at + 5], bytes[at + 6], bytes[at + 7]});
    } else if (type == 5 && length >= 7 && !configuration.interfaces.empty()) {
      const uint32_t packet = load_le<uint16_t>(bytes.data() + at + 4) & 0x07FFu;
      configuration.interfaces.back().endpoints.push_back(uint32_t{bytes[at + 3] & 3u} << 24 |
                                                          uint32_t{bytes[at + 2]} << 16 | packet);
    }
    at += length;
  }
  return configuration;
}

}  // namespace tavrel::usb

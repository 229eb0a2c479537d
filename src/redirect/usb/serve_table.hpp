#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "redirect/usb/usbip_message.hpp"

// What one lending's serving task and its endpoint workers share: the transfers in flight and whether the desktop
// unlinked them, and the device's interfaces with the alternate settings in use. One lock, held only for a lookup
// or an update, never across a device call.
namespace tavrel::usb {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// One interface setting of the device's first configuration. An endpoint word carries the transfer type in bits
// 24 to 31 (0 control, 1 isochronous, 2 bulk, 3 interrupt) and the address in bits 16 to 23.
struct InterfaceSetting {
  uint8_t number = 0;
  uint8_t alt_setting = 0;
  std::vector<uint32_t> endpoints;
};
using InterfaceState = std::vector<InterfaceSetting>;

inline uint8_t endpoint_address(uint32_t endpoint_word) { return static_cast<uint8_t>(endpoint_word >> 16); }
inline uint8_t endpoint_type(uint32_t endpoint_word) { return static_cast<uint8_t>(endpoint_word >> 24); }

// 0 for the control endpoint either way; otherwise the number, with bit 7 for IN.
uint8_t endpoint_key(const Submit& submit);

class ServeTable {
 public:
  explicit ServeTable(std::optional<InterfaceState> interfaces) : interfaces_(std::move(interfaces)) {}

  // A new transfer in flight, or none when one under this number still is.
  CancelFlag submitted(uint32_t seqnum);
  // The desktop unlinks `target`: the answer to send now, or none when the running transfer answers for it.
  std::optional<UnlinkReply> unlink(uint32_t seqnum, uint32_t target);
  // A worker takes the request up: false when it was unlinked while it waited, and must be dropped unanswered.
  bool start(uint32_t seqnum);
  // The transfer returned with `result`: the reply to queue (a RET_UNLINK in its place when it was unlinked).
  UsbIpReply finished(uint32_t seqnum, SubmitReply result);
  void cancel_all();

  // The endpoint word with this address among the interfaces' active settings.
  std::optional<uint32_t> find_endpoint(uint8_t address) const;
  void configured(std::optional<InterfaceState> interfaces);  // after SET_CONFIGURATION
  void alt_setting_chosen(uint8_t interface_number, uint8_t alt_setting);

 private:
  struct Entry {
    CancelFlag cancel;
    bool started = false;
    bool dropped = false;
    std::optional<uint32_t> unlinked_by;
  };

  mutable std::mutex mutex_;
  std::optional<InterfaceState> interfaces_;
  std::vector<std::pair<uint8_t, uint8_t>> active_alt_settings_;
  std::unordered_map<uint32_t, Entry> in_flight_;
};

// A transfer's outcome as the desktop gets it: data or an errno, IN data cut to what was asked for.
SubmitReply submit_result(const Submit& submit, std::variant<Bytes, int32_t> outcome);

// Bounds what a lending holds queued for its workers: a desktop that submits faster than the device drains must
// wait, rather than fill this computer's memory with OUT payloads or the IN data their reads will bring back.
class QueueBudget {
 public:
  static constexpr size_t kMostRequests = 256;
  static constexpr size_t kMostBytes = 64 * 1024 * 1024;

  bool fits(size_t bytes) const;  // one more queued request of this size
  void take(size_t bytes);        // it is queued
  void give_back(size_t bytes);   // a worker took it up

 private:
  mutable std::mutex mutex_;
  size_t requests_ = 0;
  size_t bytes_ = 0;
};

}  // namespace tavrel::usb

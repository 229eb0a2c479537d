#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "redirect/usb/device_classification.hpp"
#include "redirect/usb/usb_session.hpp"

// This computer's USB devices as both USB menus show them: a watcher thread lists them every few seconds, and the
// menus take snapshots with each entry's state against the session's policy. Any thread; the list has its own lock.
namespace tavrel::usb {

inline constexpr Duration kDeviceListPeriod = std::chrono::seconds(3);

struct DeviceListSnapshot {
  uint64_t version = 0;  // 0 until the first pass; moves whenever the list or anything deciding a state changes
  std::vector<UsbDeviceEntry> entries;
};

class DeviceList {
 public:
  // One pass's menu lines. The generation moves only when they differ from the last ones.
  void publish(std::vector<UsbDeviceEntry> entries);
  DeviceListSnapshot snapshot(const UsbSession& session, bool share_on) const;

 private:
  mutable std::mutex mutex_;
  std::vector<UsbDeviceEntry> entries_;
  uint64_t generation_ = 0;
};

// The USB devices plugged in now, hubs among them: the platform's enumeration.
std::vector<DeviceRecord> enumerate_usb_devices();

using EnumerateDevices = std::function<std::vector<DeviceRecord>()>;

// Starts a "usb-devices" thread that lists the devices every period and publishes their menu lines into `list`, for
// the life of the process. The thread keeps a share of the list: nothing that lets go of it while the thread runs,
// the process's own teardown of its statics among them, can take the list from under a pass.
void watch_devices(std::shared_ptr<DeviceList> list, EnumerateDevices enumerate, Duration period);

// The process's list; the first call starts its watcher.
DeviceList& watched_device_list();

// The records of one pass, by key: the opener needs a device's instance identifier again.
std::optional<DeviceRecord> plugged_in_device(const std::string& key);

}  // namespace tavrel::usb

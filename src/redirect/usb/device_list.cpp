#include "redirect/usb/device_list.hpp"

#include <thread>

#include "common/base/detached_thread.hpp"
#include "common/base/log.hpp"
#include "common/base/process.hpp"

namespace tavrel::usb {
namespace {

constexpr log::Target kLog{"vesk_client::usb"};

[[noreturn]] void watch(const std::shared_ptr<DeviceList>& list, const EnumerateDevices& enumerate, Duration period) {
  for (;;) {
    list->publish(list_devices(enumerate()));
    std::this_thread::sleep_for(period);
  }
}

}  // namespace

void DeviceList::publish(std::vector<UsbDeviceEntry> entries) {
  const std::scoped_lock lock(mutex_);
  if (generation_ != 0 && entries == entries_) return;
  entries_ = std::move(entries);
  ++generation_;
}

DeviceListSnapshot DeviceList::snapshot(const UsbSession& session, bool share_on) const {
  DeviceListSnapshot snapshot;
  {
    const std::scoped_lock lock(mutex_);
    snapshot = {generation_, entries_};
  }
  if (snapshot.version == 0) return snapshot;
  const SessionPolicy policy{session.allowed_types(), share_on, session.desktop_takes_usb()};
  for (UsbDeviceEntry& entry : snapshot.entries) {
    entry.state = entry_state(entry, policy, session.is_attached(entry.key));
  }
  snapshot.version += session.changes();
  return snapshot;
}

void watch_devices(std::shared_ptr<DeviceList> list, EnumerateDevices enumerate, Duration period) {
  try {
    start_detached([list = std::move(list), enumerate = std::move(enumerate), period] {
      name_this_thread("usb-devices");
      watch(list, enumerate, period);
    });
  } catch (const std::system_error& failure) {
    kLog.warn(std::string("usb: could not start watching this computer's devices: ") + failure.what());
  }
}

DeviceList& watched_device_list() {
  // The exit destroys this share while the watcher, which never stops, may be publishing: the watcher's own share
  // keeps the list until the process is gone.
  static const auto list = std::make_shared<DeviceList>();
  static std::once_flag started;
  std::call_once(started, [] { watch_devices(list, enumerate_usb_devices, kDeviceListPeriod); });
  return *list;
}

std::optional<DeviceRecord> plugged_in_device(const std::string& key) {
  for (DeviceRecord& record : enumerate_usb_devices()) {
    if (record.key == key) return std::move(record);
  }
  return std::nullopt;
}

}  // namespace tavrel::usb

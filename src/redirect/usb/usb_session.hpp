#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "redirect/usb/usb_category.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/connection.hpp"

// What the USB parts of the viewer share while a session runs: the devices lent to the desktop, the notices for the
// person, what the desktop allows, and a counter that moves whenever anything the menus show has changed. Any
// thread; each call holds the lock for one change.
namespace tavrel::usb {

class UsbSession {
 public:
  // A lending's task: dropping the last handle stops it.
  using TaskHandle = std::shared_ptr<void>;

  // Enters the device before its lending starts, so that a lending that ends at once still finds itself to take
  // out. False when the key is lent already.
  bool enter(const std::string& key, std::string label);
  // The started task of an entered device. False when the lending has ended meanwhile: the handle is dropped.
  bool set_task(const std::string& key, TaskHandle task);
  // The lending ended by itself.
  void ended(const std::string& key);
  // The person takes the device back: its task, to stop (null when it had not started), when it was lent.
  std::optional<TaskHandle> detach(const std::string& key);
  bool is_attached(const std::string& key) const;
  // A new connection: every lending stops.
  void reset();

  void tell_person(std::string text);
  std::optional<std::string> next_notice();

  void record_allowed_types(std::optional<std::vector<UsbCategory>> types);
  std::optional<std::vector<UsbCategory>> allowed_types() const;

  // The connection on which lendings open their lanes, and the runtime their tasks run on: none between sessions.
  struct Lanes {
    quic::Connection connection;
    Executor executor;
  };
  void set_session_lanes(std::optional<Lanes> lanes);
  std::optional<Lanes> session_lanes() const;
  // Whether the connected desktop takes USB devices at all.
  void set_desktop_takes_usb(bool takes);
  bool desktop_takes_usb() const { return takes_usb_.load(); }

  uint64_t changes() const { return changes_.load(); }
  // Something the menus show has changed elsewhere (the person's Share USB Devices choice).
  void changed() { changes_.fetch_add(1); }

 private:
  struct Lending {
    std::string label;
    TaskHandle task;
  };

  mutable std::mutex mutex_;
  std::map<std::string, Lending> attached_;
  std::deque<std::string> notices_;
  std::optional<std::vector<UsbCategory>> allowed_;
  std::optional<Lanes> lanes_;
  std::atomic<bool> takes_usb_{false};
  std::atomic<uint64_t> changes_{0};
};

// The notices of a lending's end, by how it ended.
enum class LendingEnd { DesktopLetGo, OrganisationRefused, Failed };
std::string end_notice(std::string_view name, LendingEnd end, std::string_view failure = {});

}  // namespace tavrel::usb

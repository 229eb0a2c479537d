#include "redirect/usb/usb_attach.hpp"

#include <format>
#include <tuple>

#include "common/base/detached_thread.hpp"
#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "common/base/text.hpp"
#include "redirect/usb/lending.hpp"
#include "redirect/usb/usbdk_access.hpp"
#include "transport/async/channel.hpp"
#include "transport/async/side_task.hpp"

namespace tavrel::usb {
namespace {

constexpr log::Target kLog{"vesk_client::usb"};

// The driver calls block, so the device is opened on a thread of its own; the answer comes back by channel, which
// outlives the runtime should the session end meanwhile.
Task<OpenResult> open_off_runtime(std::function<OpenResult()> open) {
  auto [sender, receiver] = make_channel<OpenResult>(1);
  try {
    start_detached(
        [sender = std::move(sender), open = std::move(open)]() mutable { std::ignore = sender.try_send(open()); });
  } catch (const std::system_error& failure) {
    co_return std::unexpected(std::string("could not start opening it: ") + failure.what());
  }
  auto opened = co_await receiver.receive();
  if (!opened) co_return std::unexpected(std::string("opening it failed"));
  co_return std::move(*opened);
}

// One lending, from the open to its end. Its entry was made before it started, so that an end at once still
// finds it; a task stopped from outside leaves the entry to whoever stopped it.
Task<void> serve_task(std::string key, std::string name, std::function<OpenResult()> open, quic::Connection connection,
                      UsbSession& session) {
  OpenResult opened = co_await open_off_runtime(std::move(open));
  co_await attach_and_serve(name, std::move(connection), std::move(opened), session);
  session.ended(key);
}

std::string details_of(const UsbDeviceEntry& entry, std::optional<UsbCategory> category) {
  return std::format("USB device: {} | type: {} | vendor ID {:04x} | product ID {:04x}", entry.label,
                     category ? category_label(*category) : "USB device", entry.vendor_id, entry.product_id);
}

}  // namespace

std::string short_label(std::string_view label) {
  const size_t ids = label.rfind(" [");
  return std::string(ids == std::string_view::npos ? label : label.substr(0, ids));
}

std::string choose_device(const std::string& key, const DeviceListSnapshot& snapshot, UsbSession& session,
                          const AttachWorld& world) {
  const auto found = std::ranges::find(snapshot.entries, key, &UsbDeviceEntry::key);
  if (found == snapshot.entries.end()) return "That USB device is no longer plugged in.";
  const UsbDeviceEntry& entry = *found;
  return std::visit(
      Overloaded{
          [&](const Available&) { return attach(entry, session, world); },
          [&](const StaysHere& here) {
            return std::format("{} is not sent to the desktop: {}.", entry.label, here.reason);
          },
          [&](const NotAllowed& refused) {
            const std::string details = details_of(entry, refused.category);
            const bool copied = world.write_clipboard(details);
            kLog.info("usb: a device type the organization has not allowed was chosen", {{"device", entry.label}});
            if (!copied) {
              return std::format(
                  "Your organization has not allowed {} on this desktop. Its details, to send to your administrator, "
                  "could not be put on the clipboard: {}",
                  entry.label, details);
            }
            return std::format(
                "Your organization has not allowed {} on this desktop. Its details are on the clipboard to send to "
                "your administrator.",
                entry.label);
          },
          [&](const ShareOff&) {
            return std::format("{} is not offered: Share USB Devices is off for this desktop (Devices, USB).",
                               entry.label);
          },
          [&](const DesktopTakesNoUsb&) {
            return std::format(
                "{} cannot be attached: this desktop does not have USB devices turned on. Ask your administrator.",
                entry.label);
          },
          [&](const Attached&) { return detach(entry.key, entry.label, session); },
      },
      entry.state);
}

std::string attach(const UsbDeviceEntry& entry, UsbSession& session, const AttachWorld& world) {
  if (auto support = world.usb_support(); !support) return support.error();
  auto lanes = session.session_lanes();
  if (!lanes) return std::format("{} cannot be attached: no desktop that takes USB devices is connected.", entry.label);
  // Two choices before the menus caught up: the device is lent once.
  if (!session.enter(entry.key, entry.label)) return std::format("{} is attached already.", entry.label);
  std::string name = short_label(entry.label);
  auto open = [open = world.open, key = entry.key, vendor = entry.vendor_id, product = entry.product_id, name] {
    return open(key, vendor, product, name);
  };
  auto task = std::make_shared<SideTask>(
      lanes->executor, serve_task(entry.key, entry.label, std::move(open), std::move(lanes->connection), session));
  session.set_task(entry.key, std::move(task));  // a lending already over drops its handle here
  return std::format("Attaching {} to the desktop...", entry.label);
}

std::string detach(const std::string& key, const std::string& label, UsbSession& session) {
  auto task = session.detach(key);
  if (!task) return std::format("{} is not attached.", label);
  task->reset();  // stops the lending, which lets the lane and the device go
  kLog.info("usb: detached by the person", {{"device", label}});
  return std::format("{} is detached and back on this computer.", label);
}

AttachWorld this_computer(std::function<bool(const std::string& text)> write_clipboard) {
  return {
      .usb_support = usbdk_available,
      .open = [](const std::string& key, uint16_t vendor_id, uint16_t product_id, std::string name) -> OpenResult {
        const auto device = plugged_in_device(key);
        if (!device) return std::unexpected(std::string("that USB device is no longer plugged in"));
        return open_device(device->instance_id, vendor_id, product_id, std::move(name));
      },
      .write_clipboard = std::move(write_clipboard),
  };
}

}  // namespace tavrel::usb

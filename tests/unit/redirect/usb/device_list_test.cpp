#include <gmock/gmock.h>

#include <condition_variable>
#include <mutex>

#include "redirect/usb/device_list.hpp"

namespace tavrel::usb {
namespace {

std::vector<UsbDeviceEntry> two_devices() {
  return {{Available{UsbCategory::MassStorage}, "1-2", "Stick [0781:5567]", 0x0781, 0x5567},
          {Available{UsbCategory::Hid}, "1-3", "Pad [1234:0001]", 0x1234, 0x0001}};
}

TEST(DeviceList, IsEmptyUntilTheFirstPassAndMovesOnlyWhenSomethingChanged) {
  DeviceList list;
  UsbSession session;
  session.record_allowed_types(std::vector{UsbCategory::MassStorage});
  EXPECT_EQ(list.snapshot(session, true).version, 0u);
  EXPECT_TRUE(list.snapshot(session, true).entries.empty());

  list.publish(two_devices());
  const auto first = list.snapshot(session, true);
  list.publish(two_devices());  // the same devices: nothing to rebuild
  EXPECT_EQ(list.snapshot(session, true).version, first.version);
  list.publish({two_devices().front()});
  const auto fewer = list.snapshot(session, true);
  EXPECT_GT(fewer.version, first.version);
  EXPECT_EQ(fewer.entries.size(), 1u);
  session.set_desktop_takes_usb(true);
  EXPECT_GT(list.snapshot(session, true).version, fewer.version);
}

TEST(DeviceList, SnapshotsGiveEachEntryItsStateNow) {
  DeviceList list;
  UsbSession session;
  list.publish(two_devices());
  auto states = [&](bool share_on) {
    std::vector<UsbEntryState> found;
    for (const auto& e : list.snapshot(session, share_on).entries) found.push_back(e.state);
    return found;
  };
  // Before a desktop has answered, nothing is said to be turned off by its organisation.
  EXPECT_THAT(states(true), testing::ElementsAre(Available{UsbCategory::MassStorage}, Available{UsbCategory::Hid}));
  session.record_allowed_types(std::vector{UsbCategory::MassStorage});
  EXPECT_THAT(states(true), testing::ElementsAre(DesktopTakesNoUsb{}, DesktopTakesNoUsb{}));
  session.set_desktop_takes_usb(true);
  EXPECT_THAT(states(false), testing::ElementsAre(ShareOff{}, ShareOff{}));
  ASSERT_TRUE(session.enter("1-2", "Stick [0781:5567]"));
  EXPECT_THAT(states(true), testing::ElementsAre(Attached{}, NotAllowed{UsbCategory::Hid}));
}

// The watcher never stops, and the process's exit lets go of the list while a pass may be under way: the thread must
// keep the list it publishes into. Here its owner goes while the second pass is listing, and that pass then publishes
// a list unlike the last one.
TEST(DeviceList, TheWatcherKeepsItsListOnceEveryOtherHolderHasGone) {
  struct Passes {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    bool owner_gone = false;
  };
  const auto passes = std::make_shared<Passes>();
  auto list = std::make_shared<DeviceList>();
  const std::weak_ptr<DeviceList> watched = list;
  watch_devices(
      list,
      [passes] {
        std::unique_lock lock(passes->mutex);
        const int pass = ++passes->count;
        passes->changed.notify_all();
        if (pass == 2) passes->changed.wait(lock, [&] { return passes->owner_gone; });
        if (pass > 4) passes->changed.wait(lock, [] { return false; });  // idle for the rest of the tests
        DeviceRecord stick{.key = "1-" + std::to_string(pass), .vendor_id = 0x0781, .product_id = 0x5567};
        stick.interfaces = {{0x08, 0x06, 0x50}};
        return std::vector{stick};
      },
      std::chrono::milliseconds(1));
  auto wait_for = [&](int count) {
    std::unique_lock lock(passes->mutex);
    return passes->changed.wait_for(lock, std::chrono::seconds(10), [&] { return passes->count >= count; });
  };
  ASSERT_TRUE(wait_for(2));
  list.reset();
  {
    const std::scoped_lock lock(passes->mutex);
    passes->owner_gone = true;
  }
  passes->changed.notify_all();
  ASSERT_TRUE(wait_for(4));  // the second pass was published, and the thread goes on
  EXPECT_FALSE(watched.expired());
}

}  // namespace
}  // namespace tavrel::usb

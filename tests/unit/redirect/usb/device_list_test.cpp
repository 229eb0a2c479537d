#include <gmock/gmock.h>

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

}  // namespace
}  // namespace tavrel::usb

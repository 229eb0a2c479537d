#include <gmock/gmock.h>

#include "redirect/usb/device_classification.hpp"

namespace tavrel::usb {
namespace {

DeviceRecord device(uint16_t vendor, uint16_t product, std::vector<InterfaceClass> interfaces,
                    std::optional<std::string> name = std::nullopt, uint8_t device_class = 0) {
  return {.key = "1-2",
          .vendor_id = vendor,
          .product_id = product,
          .device_class = device_class,
          .interfaces = std::move(interfaces),
          .product = std::move(name)};
}

std::string kind(const DeviceRecord& record) {
  const auto classified = classify_device(record);
  if (const auto* reason = std::get_if<std::string>(&classified)) return *reason;
  return std::string(category_feature(std::get<UsbCategory>(classified)));
}

TEST(UsbClassification, SortsDevicesIntoWhatThePolicySpeaksOf) {
  const std::pair<DeviceRecord, std::string_view> cases[] = {
      {device(1, 1, {{3, 1, 1}}), "stays on this computer"},
      {device(1, 1, {{3, 0, 0}}), "usb:hid"},
      {device(1, 1, {{3, 0, 0}}, "Acme FIDO Token"), "usb:security-key-device"},
      {device(1, 1, {{3, 0, 0}, {3, 1, 1}}, "Acme FIDO Token"), "a keyboard that only says it is a security key"},
      {device(0x1050, 1, {{3, 1, 1}, {3, 0, 0}, {11, 0, 0}}), "usb:security-key-device"},
      {device(0x1050, 1, {{3, 1, 1}, {8, 6, 80}}), "a security key with parts that are not a security key's"},
      {device(0x1050, 1, {}, std::nullopt, 8), "a security key with parts that are not a security key's"},
      {device(1, 1, {{14, 1, 0}, {1, 1, 0}}), "cameras and audio are not sent as USB"},
      {device(1, 1, {}, std::nullopt, 9), "hubs are part of this computer"},
      {device(0x046D, 0xC62B, {{3, 0, 0}}), "usb:3d-mouse"},
      {device(0x046D, 0xC52B, {{3, 0, 0}}), "usb:hid"},
      {device(0x0529, 1, {{0xFF, 0, 0}}), "usb:license-dongle"},
      {device(0x0529, 1, {{0xFF, 0, 0}, {8, 6, 80}}), "usb:storage"},
      {device(1, 1, {{7, 1, 2}, {3, 0, 0}}), "usb:other"},
      {device(1, 1, {{7, 1, 2}}), "usb:printer"},
      {device(1, 1, {{2, 2, 0}, {10, 0, 0}}), "usb:communications"},
      {device(1, 1, {{0xE0, 1, 1}}), "stays on this computer"},
  };
  for (const auto& [record, expected] : cases) EXPECT_EQ(kind(record), expected) << record.vendor_id << " " << expected;
}

TEST(UsbClassification, LabelsNameTheDeviceOnce) {
  auto named = [](std::optional<std::string> product, std::optional<std::string> maker, uint16_t vendor = 0x1234,
                  uint16_t id = 0xABCD) {
    DeviceRecord record = device(vendor, id, {}, std::move(product));
    record.manufacturer = std::move(maker);
    return device_label(record);
  };
  EXPECT_EQ(named(std::nullopt, std::nullopt), "USB device [1234:abcd]");
  EXPECT_EQ(named(std::nullopt, " Smith & Sons "), "Smith and Sons device [1234:abcd]");
  EXPECT_EQ(named("ACME Stick", "acme"), "ACME Stick [1234:abcd]");
  EXPECT_EQ(named("Stick", "Acme"), "Stick (Acme) [1234:abcd]");
  EXPECT_EQ(named("SpaceNavigator", std::nullopt, 0x256F, 1), "SpaceNavigator, 3D mouse [256f:0001]");
  EXPECT_EQ(named("3Dconnexion SpaceMouse", std::nullopt, 0x256F, 1), "3Dconnexion SpaceMouse [256f:0001]");
}

TEST(UsbClassification, ListsLendableDevicesFirstAndLeavesHubsOut) {
  const auto entries = list_devices({device(1, 1, {{3, 1, 1}}, "b keyboard"), device(1, 2, {}, "hub", 9),
                                     device(1, 3, {{8, 6, 80}}, "Zip"), device(1, 4, {{8, 6, 80}}, "apple")});
  std::vector<std::string> labels;
  for (const auto& entry : entries) labels.push_back(entry.label);
  EXPECT_THAT(labels, testing::ElementsAre("apple [0001:0004]", "Zip [0001:0003]", "b keyboard [0001:0001]"));
}

TEST(UsbPolicy, GivesEachEntryItsState) {
  const UsbDeviceEntry storage{Available{UsbCategory::MassStorage}, "k", "l"};
  const UsbDeviceEntry hid{Available{UsbCategory::Hid}, "k", "l"};
  const UsbDeviceEntry stays{StaysHere{"hubs are part of this computer"}, "k", "l"};
  const std::vector<UsbCategory> storage_only{UsbCategory::MassStorage};
  struct Case {
    const UsbDeviceEntry& entry;
    SessionPolicy policy;
    bool attached;
    UsbEntryState state;
  };
  const Case cases[] = {
      {storage, {storage_only, true, true}, false, Available{UsbCategory::MassStorage}},
      {storage, {std::nullopt, true, false}, false, Available{UsbCategory::MassStorage}},
      {hid, {std::nullopt, true, false}, false, Available{UsbCategory::Hid}},  // no desktop has answered yet
      {hid, {std::vector{UsbCategory::Hid}, true, true}, false, NotAllowed{UsbCategory::Hid}},  // never lent
      {storage, {std::vector{UsbCategory::Other}, true, true}, false, NotAllowed{UsbCategory::MassStorage}},
      {storage, {storage_only, false, true}, false, ShareOff{}},
      {storage, {storage_only, true, false}, false, DesktopTakesNoUsb{}},
      {storage, {storage_only, true, true}, true, Attached{}},
      {stays, {storage_only, true, true}, true, StaysHere{"hubs are part of this computer"}},
  };
  for (const auto& [entry, policy, attached, state] : cases) {
    EXPECT_EQ(entry_state(entry, policy, attached), state) << entry.state.index() << " " << state.index();
  }
}

}  // namespace
}  // namespace tavrel::usb

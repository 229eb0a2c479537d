#include <gmock/gmock.h>

#include <cstring>

#include "redirect/usb/usbdk_records.hpp"

namespace tavrel::usb {
namespace {

Bytes entry_bytes(std::u16string_view device, std::u16string_view instance, uint16_t vid, uint16_t pid,
                  uint64_t port = 3, uint64_t speed = 3, uint8_t descriptor_type = 1) {
  Bytes bytes(kUsbDkEntrySize);
  for (size_t i = 0; i < device.size(); ++i) store_le<uint16_t>(bytes.data() + 2 * i, device[i]);
  for (size_t i = 0; i < instance.size(); ++i) store_le<uint16_t>(bytes.data() + 400 + 2 * i, instance[i]);
  store_le(bytes.data() + 808, port);
  store_le(bytes.data() + 816, speed);
  bytes[824] = 18;
  bytes[825] = descriptor_type;
  bytes[828] = 0xEF;
  store_le(bytes.data() + 832, vid);
  store_le(bytes.data() + 834, pid);
  store_le<uint16_t>(bytes.data() + 836, 0x0102);
  bytes[841] = 1;
  return bytes;
}

std::vector<UsbDkEntry> list_of(std::initializer_list<Bytes> entries) {
  Bytes all;
  for (const Bytes& entry : entries) all.insert(all.end(), entry.begin(), entry.end());
  return read_usbdk_list(all);
}

TEST(UsbDkEntries, AreFoundByIdentityInAnyCaseElseByTheirOnlyKind) {
  const auto two_keyboards = list_of({entry_bytes(u"USB\\VID_046D&PID_C31C", u"5&1", 0x046D, 0xC31C),
                                      entry_bytes(u"USB\\VID_046D&PID_C31C", u"5&2", 0x046D, 0xC31C),
                                      entry_bytes(u"USB\\VID_1234&PID_0001", u"7&9", 0x1234, 0x0001)});
  EXPECT_EQ(two_keyboards[1].identity_text, "USB\\VID_046D&PID_C31C\\5&2");
  EXPECT_EQ(choose_usbdk_entry(two_keyboards, "usb\\vid_046d&pid_c31c\\5&2", 0x046D, 0xC31C), 1u);
  EXPECT_EQ(choose_usbdk_entry(two_keyboards, "elsewhere", 0x1234, 0x0001), 2u);
  EXPECT_EQ(choose_usbdk_entry(two_keyboards, "elsewhere", 0x046D, 0xC31C).error(),
            "more than one device of that kind is plugged in, and UsbDk cannot tell them apart");
  EXPECT_EQ(choose_usbdk_entry(two_keyboards, "elsewhere", 0x0001, 0x0001).error(),
            "UsbDk does not see that device; unplug it and plug it in again");
  // A device whose descriptor did not read is found by its identity alone.
  const auto unread = list_of({entry_bytes(u"A", u"B", 0x1234, 0x0001, 3, 3, 0)});
  EXPECT_EQ(choose_usbdk_entry(unread, "A\\B", 0, 0), 0u);
  EXPECT_FALSE(unread[0].descriptor_read());
  EXPECT_FALSE(choose_usbdk_entry(unread, "C\\D", 0x1234, 0x0001));
}

TEST(UsbDkEntries, AnnounceTheirDescriptorsAndPortAsTheDesktopReadsThem) {
  struct Case {
    uint64_t port, speed;
    uint32_t devnum, usbip_speed;
  };
  for (const Case c : {Case{300, 4, 127, 5}, Case{0, 1, 1, 1}, Case{uint64_t{1} << 32, 9, 1, 2}, Case{5, 2, 5, 2}}) {
    const auto entry = list_of({entry_bytes(u"A", u"B", 0x1234, 0xABCD, c.port, c.speed)}).front();
    const Configuration configuration{.value = 1, .interface_count = 2, .classes = {{3, 0, 0}, {8, 6, 80}}};
    const auto request = usbdk_attach_request(entry, configuration, "Stick");
    EXPECT_EQ(request.devnum, c.devnum) << c.port;
    EXPECT_EQ(request.speed, c.usbip_speed) << c.speed;
    EXPECT_EQ(request.id_vendor, 0x1234);
    EXPECT_EQ(request.id_product, 0xABCD);
    EXPECT_EQ(request.bcd_device, 0x0102);
    EXPECT_EQ(request.device_class, 0xEF);
    EXPECT_EQ(request.num_configurations, 1);
    EXPECT_EQ(request.num_interfaces, 2);
    EXPECT_EQ(request.interfaces, configuration.classes);
    EXPECT_EQ(request.product, "Stick");
  }
}

TEST(UsbDkTransfers, ControlBuffersCarryTheSetupThenRoomOrTheOutData) {
  const uint64_t get_descriptor = 0x0012'0000'0100'0680;  // IN, 18 bytes
  const Bytes in = control_buffer(get_descriptor, {});
  ASSERT_EQ(in.size(), 26u);
  EXPECT_EQ(load_le<uint64_t>(in.data()), get_descriptor);
  const uint64_t out_request = 0x0002'0000'0000'0921;  // OUT, 2 bytes
  const Bytes data = {7, 8, 9};
  const Bytes out = control_buffer(out_request, data);
  EXPECT_EQ(out, (Bytes{0x21, 0x09, 0, 0, 0, 0, 2, 0, 7, 8}));
}

TEST(UsbDkTransfers, StatusesAndPipeTypes) {
  EXPECT_EQ(usbd_status_errno(0), kOk);
  EXPECT_EQ(usbd_status_errno(0xC0010000u), -104);
  EXPECT_EQ(usbd_status_errno(0xC0000004u), -32);
  EXPECT_EQ(usbd_status_errno(0xC0000030u), -71);
  EXPECT_EQ(usbdk_pipe_type(2u << 24 | 0x81u << 16), 1u);
  EXPECT_EQ(usbdk_pipe_type(3u << 24 | 0x83u << 16), 2u);
  EXPECT_EQ(usbdk_pipe_type(1u << 24 | 0x82u << 16), std::nullopt);
  EXPECT_EQ(usbdk_pipe_type(0), std::nullopt);
}

}  // namespace
}  // namespace tavrel::usb

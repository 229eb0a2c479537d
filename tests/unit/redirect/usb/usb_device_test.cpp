#include <gmock/gmock.h>

#include "redirect/usb/usb_device.hpp"

namespace tavrel::usb {
namespace {

// Answers as a device with one bulk IN, one bulk OUT and, in interface 1's setting 1, an isochronous endpoint.
class FakeDevice final : public UsbDevice {
 public:
  Outcome control_transfer(uint64_t setup, ByteView, const CancelFlag&) override {
    controls.push_back(setup);
    return Bytes(100, 1);
  }
  Outcome data_transfer(uint32_t endpoint, ByteView, uint32_t in_length, const CancelFlag&) override {
    transfers.push_back(endpoint);
    return endpoint_address(endpoint) & 0x80 ? Outcome(Bytes(in_length, 2)) : Outcome(Bytes{});
  }
  int32_t set_configuration(uint8_t) override { return kOk; }
  int32_t set_alt_setting(uint8_t, uint8_t) override { return kOk; }
  int32_t clear_halt(uint8_t address) override {
    halts.push_back(address);
    return kOk;
  }
  std::optional<InterfaceState> interface_state() const override {
    return InterfaceState{{0, 0, {2u << 24 | 0x81u << 16 | 512, 2u << 24 | 0x02u << 16 | 512}},
                          {1, 0, {}},
                          {1, 1, {1u << 24 | 0x83u << 16 | 192}}};
  }

  std::vector<uint64_t> controls;
  std::vector<uint32_t> transfers;
  std::vector<uint8_t> halts;
};

Submit control(std::array<uint8_t, 8> setup) { return {.setup = setup}; }

TEST(UsbDeviceRequests, ApplyStandardRequestsAndRouteTheRest) {
  FakeDevice device;
  ServeTable table(device.interface_state());
  const CancelFlag cancel = table.submitted(1);

  EXPECT_EQ(std::get<int32_t>(carry_out(Submit{.direction = 1, .ep = 3}, device, table, cancel)), kStalled);
  ASSERT_TRUE(std::holds_alternative<Bytes>(carry_out(control({0x01, 11, 1, 0, 1, 0, 0, 0}), device, table, cancel)));
  EXPECT_EQ(std::get<int32_t>(carry_out(Submit{.direction = 1, .ep = 3}, device, table, cancel)), kNotCarried);
  ASSERT_TRUE(std::holds_alternative<Bytes>(carry_out(control({0x00, 9, 1, 0, 0, 0, 0, 0}), device, table, cancel)));
  EXPECT_EQ(std::get<int32_t>(carry_out(Submit{.direction = 1, .ep = 3}, device, table, cancel)), kStalled);

  EXPECT_EQ(
      std::get<Bytes>(carry_out(Submit{.direction = 1, .ep = 1, .transfer_buffer_length = 8}, device, table, cancel))
          .size(),
      8u);
  EXPECT_EQ(std::get<int32_t>(carry_out(control({0x02, 1, 0, 0, 0x84, 0, 0, 0}), device, table, cancel)), kStalled);
  carry_out(control({0x02, 1, 0, 0, 0x81, 0, 0, 0}), device, table, cancel);
  EXPECT_THAT(device.halts, testing::ElementsAre(0x81));

  carry_out(control({0x80, 6, 0, 1, 0, 0, 0xFF, 0}), device, table, cancel);  // GET_DESCRIPTOR goes to the device
  ASSERT_EQ(device.controls.size(), 1u);
  EXPECT_EQ(device.controls[0], 0x00FF'0000'0100'0680u);
}

TEST(UsbConfiguration, ReadsInterfacesAndEndpoints) {
  const Bytes descriptor{9, 2, 41,   0, 2, 1, 0, 0x80, 50,  // configuration, 41 bytes
                         9, 4, 0,    0, 2, 8, 6, 80,   0,   // interface 0: storage
                         7, 5, 0x81, 2, 0, 2, 0,            // bulk IN 512
                         7, 5, 0x02, 2, 0, 2, 0,            // bulk OUT 512
                         9, 4, 1,    0, 0, 8, 6, 80,   0};  // interface 1: the same kind
  const auto configuration = parse_configuration(descriptor);
  ASSERT_TRUE(configuration);
  EXPECT_EQ(configuration->value, 1);
  ASSERT_EQ(configuration->interfaces.size(), 2u);
  EXPECT_THAT(configuration->interfaces[0].endpoints, testing::ElementsAre(0x0281'0200u, 0x0202'0200u));
  EXPECT_EQ(configuration->classes, (std::vector<InterfaceClass>{{8, 6, 80}}));

  Bytes repeated = descriptor;
  repeated[34] = 0;  // interface 1 claims to be interface 0 again
  EXPECT_FALSE(parse_configuration(repeated));
  EXPECT_TRUE(parse_configuration(ByteView(descriptor).first(30)));  // a short read keeps what it had
  Bytes broken = descriptor;
  broken[32] = 20;  // an interface that runs past the end of a whole descriptor
  EXPECT_FALSE(parse_configuration(broken));
  EXPECT_FALSE(parse_configuration(Bytes{9, 1, 9, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace tavrel::usb

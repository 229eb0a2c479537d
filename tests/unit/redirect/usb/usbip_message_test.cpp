#include <gmock/gmock.h>

#include "common/base/encoding.hpp"
#include "redirect/usb/attach_request.hpp"
#include "redirect/usb/usbip_message.hpp"

namespace tavrel::usb {
namespace {

Bytes header(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (uint32_t word : words) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(word >> shift));
  }
  out.resize(kHeaderSize, 0);
  return out;
}

// command, seqnum, devid, direction, ep, flags, length, start, packets
Bytes submit(uint32_t seqnum, uint32_t direction, uint32_t ep, uint32_t length, uint32_t packets = 0) {
  return header({1, seqnum, 0, direction, ep, 0, length, 0, packets});
}

TEST(UsbIpReader, TakesCommandsInAnyPieces) {
  Bytes stream = submit(5, 0, 2, 3);
  append(stream, Bytes{7, 8, 9});
  append(stream, header({2, 6, 0, 0, 0, 5}));
  append(stream, submit(7, 1, 1, 64, 2));
  append(stream, Bytes(32, 0xEE));
  append(stream, submit(8, 0, 3, 2, 1));  // an isochronous OUT: its payload, then its descriptor
  append(stream, Bytes{4, 5});
  append(stream, Bytes(16, 0xDD));

  for (size_t piece : {size_t{1}, size_t{20}, size_t{27}, stream.size()}) {
    CommandReader reader;
    std::vector<UsbIpCommand> commands;
    for (size_t at = 0; at < stream.size(); at += piece) {
      auto got = reader.feed(ByteView(stream).subspan(at, std::min(piece, stream.size() - at)));
      ASSERT_TRUE(got) << got.error().message();
      std::ranges::move(*got, std::back_inserter(commands));
    }
    ASSERT_EQ(commands.size(), 4u) << piece;
    EXPECT_EQ(std::get<Submit>(commands[0]).out, (Bytes{7, 8, 9}));
    EXPECT_EQ(std::get<Unlink>(commands[1]).unlink_seqnum, 5u);
    EXPECT_EQ(std::get<Submit>(commands[2]).iso_packets.size(), 32u);
    EXPECT_TRUE(std::get<Submit>(commands[2]).out.empty());
    EXPECT_EQ(std::get<Submit>(commands[3]).out, (Bytes{4, 5}));
    EXPECT_EQ(std::get<Submit>(commands[3]).iso_packets, Bytes(16, 0xDD));
    EXPECT_TRUE(reader.finish());
  }
}

TEST(UsbIpReader, RefusesWhatThisEndDoesNotTake) {
  const std::pair<Bytes, std::string_view> cases[] = {
      {submit(1, 0, 2, kLargestTransfer + 1), "a transfer of 16777217 bytes is more than this end takes"},
      {submit(1, 1, 1, kLargestTransfer + 1), "a transfer of 16777217 bytes is more than this end takes"},
      {submit(1, 1, 1, 8, 1025), "1025 isochronous packets is more than this end takes"},
      {header({3, 1}), "not a USB/IP command: 3"},
  };
  for (const auto& [bytes, why] : cases) {
    CommandReader reader;
    const auto got = reader.feed(bytes);
    ASSERT_FALSE(got) << why;
    EXPECT_EQ(got.error().message(), why);
  }
  CommandReader largest;
  EXPECT_TRUE(largest.feed(submit(1, 0, 2, kLargestTransfer)));  // the whole payload is still to come
  EXPECT_FALSE(largest.finish());
  CommandReader negative;
  EXPECT_EQ(negative.feed(submit(1, 1, 1, 8, 0x80000000))->size(), 1u);  // no descriptors

  CommandReader cut;
  ASSERT_TRUE(cut.feed(ByteView(submit(1, 1, 1, 8)).first(10)));
  EXPECT_EQ(cut.finish().error().message(), "the stream ended inside a USB/IP header");
}

TEST(UsbIpReply, IsWrittenInItsLayout) {
  EXPECT_EQ(to_hex(encode_reply(UnlinkReply{7, kUnlinked})),
            "00000004"
            "00000007"
            "00000000"
            "00000000"
            "00000000"
            "ffffff98" +
                std::string(48, '0'));
  const Bytes submitted = encode_reply(SubmitReply{9, kOk, 5, {1, 2, 3, 4, 5}});
  ASSERT_EQ(submitted.size(), 53u);
  EXPECT_EQ(to_hex(ByteView(submitted).first(28)),
            "00000003"
            "00000009"
            "000000000000000000000000"
            "00000000"
            "00000005");
}

TEST(UsbAttachRequest, EncodesTheDeviceRecord) {
  UsbAttachRequest request{.devnum = usbip_devnum(3), .speed = usbip_speed(3), .id_vendor = 0x1234};
  add_interface_class(request.interfaces, {3, 1, 1});
  add_interface_class(request.interfaces, {8, 6, 0x50});
  add_interface_class(request.interfaces, {3, 1, 1});
  const Bytes body = request.encode();
  EXPECT_EQ(body.size(), 39u);
  EXPECT_EQ(to_hex(ByteView(body).first(14)),
            "01000000"
            "03000000"
            "03000000"
            "3412");
  request.product = "Key";
  EXPECT_EQ(request.encode().size(), 38u + 9 + 3);

  const std::pair<uint64_t, uint32_t> ports[] = {{0, 1}, {1, 1}, {127, 127}, {128, 127}, {1ull << 32, 1}};
  for (const auto& [port, devnum] : ports) EXPECT_EQ(usbip_devnum(port), devnum) << port;
  const std::pair<uint32_t, uint32_t> speeds[] = {{1, 1}, {2, 2}, {3, 3}, {4, 5}, {0, 2}, {9, 2}};
  for (const auto& [driver, code] : speeds) EXPECT_EQ(usbip_speed(driver), code) << driver;
}

TEST(AttachAnswer, ReadsTheDesktopsWord) {
  const Bytes refused = *from_hex(
      "00"
      "0400000000000000"
      "6e6f7065");
  quic::CompactReader reader(refused);
  const auto answer = AttachAnswer::read(reader);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->attached);
  EXPECT_EQ(answer->reason, "nope");
  const Bytes broken = *from_hex(
      "02"
      "0000000000000000");
  quic::CompactReader bad(broken);
  EXPECT_FALSE(AttachAnswer::read(bad));
}

}  // namespace
}  // namespace tavrel::usb

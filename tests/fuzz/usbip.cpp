// What the desktop sends on a lent device's lane once USB/IP has begun, in pieces as the stream delivers them: the
// first piece is the device's configuration descriptor, the rest the lane's bytes. However the bytes are cut, the
// reader must give the same commands; a command written out again reads as itself; and every submit, carried out
// on a stand-in device, is answered within what it asked for.
#include <algorithm>

#include "common/base/overloaded.hpp"
#include "fuzz/fuzz_target.hpp"
#include "redirect/usb/usb_device.hpp"
#include "redirect/usb/usbip_message.hpp"

namespace tavrel::usb {
namespace {

// The commands as the desktop writes them: the reader's test of its own reading.
Bytes written(const std::vector<UsbIpCommand>& commands) {
  Bytes out;
  for (const UsbIpCommand& command : commands) {
    std::visit(Overloaded{
                   [&](const Submit& submit) {
                     for (uint32_t word : {1u, submit.seqnum, submit.devid, submit.direction, submit.ep,
                                           submit.transfer_flags, submit.transfer_buffer_length, submit.start_frame,
                                           static_cast<uint32_t>(submit.number_of_packets), submit.interval}) {
                       append_be(out, word);
                     }
                     append(out, submit.setup);
                     append(out, submit.out);
                     append(out, submit.iso_packets);
                   },
                   [&](const Unlink& unlink) {
                     for (uint32_t word :
                          {2u, unlink.seqnum, unlink.devid, unlink.direction, unlink.ep, unlink.unlink_seqnum}) {
                       append_be(out, word);
                     }
                     out.resize(out.size() + kHeaderSize - 24, 0);
                   },
               },
               command);
  }
  return out;
}

void check_shape(const UsbIpCommand& command) {
  const auto* submit = std::get_if<Submit>(&command);
  if (!submit) return;
  FUZZ_CHECK(submit->transfer_buffer_length <= kLargestTransfer);
  FUZZ_CHECK(submit->out.size() == (submit->direction == 0 ? submit->transfer_buffer_length : 0));
  const size_t iso = submit->number_of_packets > 0 ? static_cast<size_t>(submit->number_of_packets) : 0;
  FUZZ_CHECK(iso <= static_cast<size_t>(kMostIsoPackets) && submit->iso_packets.size() == iso * 16);
}

// A device that answers every transfer at once, with a little more IN data than was asked for, so that the cut to
// the asked length is tried too.
class StandInDevice final : public UsbDevice {
 public:
  explicit StandInDevice(std::optional<InterfaceState> interfaces) : interfaces_(std::move(interfaces)) {}

  Outcome control_transfer(uint64_t setup, ByteView, const CancelFlag&) override {
    return Bytes(std::min<size_t>(static_cast<size_t>(setup >> 48) + 1, 4096), 0xC7);
  }
  Outcome data_transfer(uint32_t endpoint, ByteView, uint32_t in_length, const CancelFlag&) override {
    if (endpoint_address(endpoint) & 0x80) return Bytes(std::min<size_t>(size_t{in_length} + 1, 4096), 0xD5);
    return Bytes{};
  }
  int32_t set_configuration(uint8_t value) override { return value == 1 ? kOk : kStalled; }
  int32_t set_alt_setting(uint8_t, uint8_t alt_setting) override { return alt_setting < 4 ? kOk : kStalled; }
  int32_t clear_halt(uint8_t) override { return kOk; }
  std::optional<InterfaceState> interface_state() const override { return interfaces_; }

 private:
  std::optional<InterfaceState> interfaces_;
};

void serve(const std::vector<UsbIpCommand>& commands, ByteView descriptor) {
  const auto configuration = parse_configuration(descriptor);
  StandInDevice device(configuration ? std::optional(configuration->interfaces) : std::nullopt);
  ServeTable table(device.interface_state());
  const auto cancel = std::make_shared<std::atomic<bool>>(false);
  std::vector<uint32_t> submitted;
  for (const UsbIpCommand& command : commands) {
    if (const auto* unlink = std::get_if<Unlink>(&command)) {
      (void)table.unlink(unlink->seqnum, unlink->unlink_seqnum);
      continue;
    }
    const auto& submit = std::get<Submit>(command);
    (void)table.submitted(submit.seqnum);
    submitted.push_back(submit.seqnum);
    if (!table.start(submit.seqnum)) continue;
    SubmitReply result = submit_result(submit, carry_out(submit, device, table, cancel));
    FUZZ_CHECK(result.data.size() <= (submit.is_in() ? submit.transfer_buffer_length : 0));
    FUZZ_CHECK(result.actual_length == (submit.is_in() ? result.data.size() : submit.out.size()) ||
               result.status != kOk);
    const size_t data_size = result.data.size();
    const UsbIpReply reply = table.finished(submit.seqnum, std::move(result));
    FUZZ_CHECK(encode_reply(reply).size() ==
               kHeaderSize + (std::holds_alternative<SubmitReply>(reply) ? data_size : 0));
  }
  // Every transfer was answered or dropped, so the table keeps none: a late unlink is answered as for one never sent.
  for (const uint32_t seqnum : submitted) {
    const auto late = table.unlink(0, seqnum);
    FUZZ_CHECK(late && late->status == kOk);
  }
}

}  // namespace
}  // namespace tavrel::usb

TAVREL_FUZZ_TARGET(usbip) {
  using namespace tavrel::usb;
  const auto pieces = tavrel::fuzz::split_pieces(input);
  if (pieces.empty()) return;

  CommandReader in_pieces;
  std::vector<UsbIpCommand> commands;
  tavrel::Bytes lane;
  bool broken = false;
  for (size_t i = 1; i < pieces.size() && !broken; ++i) {
    tavrel::append(lane, pieces[i]);
    auto more = in_pieces.feed(pieces[i]);
    broken = !more.has_value();
    if (more) std::ranges::move(*more, std::back_inserter(commands));
  }
  for (const UsbIpCommand& command : commands) check_shape(command);

  // Read whole, the same bytes give the same commands, and the same failure at the same place.
  CommandReader whole;
  auto at_once = whole.feed(lane);
  FUZZ_CHECK(at_once.has_value() == !broken);
  if (!broken) {
    const tavrel::Bytes again = written(*at_once);
    FUZZ_CHECK(written(commands) == again);
    FUZZ_CHECK(in_pieces.finish().has_value() == whole.finish().has_value());
    CommandReader rereading;
    auto reread = rereading.feed(again);
    FUZZ_CHECK(reread && written(*reread) == again && rereading.finish());
  }
  serve(commands, pieces[0]);
}

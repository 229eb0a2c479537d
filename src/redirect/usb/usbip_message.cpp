#include "redirect/usb/usbip_message.hpp"

#include <algorithm>
#include <format>

#include "common/base/overloaded.hpp"

namespace tavrel::usb {
namespace {

constexpr uint32_t kCmdSubmit = 1, kCmdUnlink = 2, kRetSubmit = 3, kRetUnlink = 4;
constexpr size_t kIsoDescriptorSize = 16;

uint32_t word(ByteView header, size_t at) { return load_be<uint32_t>(header.data() + at); }

void put_word(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

Result<uint32_t> check_transfer_length(uint32_t length) {
  if (length > kLargestTransfer) return fail("a transfer of {} bytes is more than this end takes", length);
  return length;
}

Result<int32_t> check_iso_packets(int32_t count) {
  if (count <= 0) return 0;
  if (count > kMostIsoPackets) return fail("{} isochronous packets is more than this end takes", count);
  return count;
}

Bytes encode_reply(const UsbIpReply& reply) {
  Bytes out;
  std::visit(
      Overloaded{
          [&](const SubmitReply& submit) {
            out.reserve(kHeaderSize + submit.data.size());
            for (uint32_t value : {kRetSubmit, submit.seqnum, 0u, 0u, 0u, static_cast<uint32_t>(submit.status),
                                   submit.actual_length, 0u, 0u, 0u}) {
              put_word(out, value);
            }
            out.resize(kHeaderSize, 0);
            append(out, submit.data);
          },
          [&](const UnlinkReply& unlink) {
            for (uint32_t value : {kRetUnlink, unlink.seqnum, 0u, 0u, 0u, static_cast<uint32_t>(unlink.status)}) {
              put_word(out, value);
            }
            out.resize(kHeaderSize, 0);
          },
      },
      reply);
  return out;
}

Result<std::vector<UsbIpCommand>> CommandReader::feed(ByteView bytes) {
  append(pending_, bytes);
  while (TRY(step())) {
  }
  return std::exchange(done_, {});
}

Result<bool> CommandReader::step() {
  if (submit_) {
    // The payload, then the descriptors: taken only once they are whole, and never more than was announced.
    Bytes& into = payload_wanted_ > 0 ? submit_->out : submit_->iso_packets;
    size_t& wanted = payload_wanted_ > 0 ? payload_wanted_ : iso_wanted_;
    const size_t take = std::min(wanted, pending_.size());
    into.insert(into.end(), pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(take));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(take));
    wanted -= take;
    // The payload may end where the descriptors begin, in the same bytes: go on while anything was taken.
    if (payload_wanted_ > 0 || iso_wanted_ > 0) return take > 0;
    done_.emplace_back(*std::move(submit_));
    submit_.reset();
    return true;
  }
  if (pending_.size() < kHeaderSize) return false;
  const ByteView header(pending_.data(), kHeaderSize);
  const uint32_t command = word(header, 0);
  if (command == kCmdUnlink) {
    done_.emplace_back(Unlink{word(header, 4), word(header, 8), word(header, 12), word(header, 16), word(header, 20)});
  } else if (command == kCmdSubmit) {
    Submit submit{.seqnum = word(header, 4),
                  .devid = word(header, 8),
                  .direction = word(header, 12),
                  .ep = word(header, 16),
                  .transfer_flags = word(header, 20),
                  .transfer_buffer_length = word(header, 24),
                  .start_frame = word(header, 28),
                  .number_of_packets = static_cast<int32_t>(word(header, 32)),
                  .interval = word(header, 36)};
    std::copy_n(header.begin() + 40, 8, submit.setup.begin());
    // Both directions are bounded: an IN length is a buffer this end allocates for the device to fill.
    (void)TRY(check_transfer_length(submit.transfer_buffer_length));
    payload_wanted_ = submit.direction == 0 ? submit.transfer_buffer_length : 0;
    iso_wanted_ = static_cast<size_t>(TRY(check_iso_packets(submit.number_of_packets))) * kIsoDescriptorSize;
    submit_ = std::move(submit);
  } else {
    return fail("not a USB/IP command: {}", command);
  }
  pending_.erase(pending_.begin(), pending_.begin() + kHeaderSize);
  return true;
}

Result<> CommandReader::finish() const {
  if (submit_) return fail("the stream ended inside a USB/IP command's payload");
  if (!pending_.empty()) return fail("the stream ended inside a USB/IP header");
  return {};
}

}  // namespace tavrel::usb

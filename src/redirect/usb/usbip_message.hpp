#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <variant>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"

// The USB/IP commands that the desktop sends on a lent device's lane, and the replies this end writes: 48-byte
// big-endian headers, OUT payloads and isochronous descriptors behind submits, IN data behind replies.
namespace tavrel::usb {

inline constexpr size_t kHeaderSize = 48;
// The most a transfer may carry in either direction: an IN length is what this end must allocate.
inline constexpr uint32_t kLargestTransfer = 16'777'216;
inline constexpr int32_t kMostIsoPackets = 1024;

// Linux errno values, as USB/IP carries them.
enum Status : int32_t {
  kOk = 0,
  kNotCarried = -18,  // EXDEV: isochronous, or not a bulk or interrupt endpoint
  kStalled = -32,     // EPIPE
  kFailed = -71,      // EPROTO
  kOverflow = -75,    // EOVERFLOW
  kUnlinked = -104,   // ECONNRESET
  kShutDown = -108,   // ESHUTDOWN
};

struct Submit {
  uint32_t seqnum = 0;
  uint32_t devid = 0;
  uint32_t direction = 0;  // 0 out, 1 in
  uint32_t ep = 0;
  uint32_t transfer_flags = 0;
  uint32_t transfer_buffer_length = 0;
  uint32_t start_frame = 0;
  int32_t number_of_packets = 0;
  uint32_t interval = 0;
  std::array<uint8_t, 8> setup{};
  Bytes out;          // the OUT payload; empty for IN
  Bytes iso_packets;  // read, and not used

  bool is_in() const { return direction == 1; }
};

struct Unlink {
  uint32_t seqnum = 0;
  uint32_t devid = 0;
  uint32_t direction = 0;  // 0 out, 1 in
  uint32_t ep = 0;
  uint32_t unlink_seqnum = 0;
};

using UsbIpCommand = std::variant<Submit, Unlink>;

struct SubmitReply {
  uint32_t seqnum = 0;
  int32_t status = 0;
  uint32_t actual_length = 0;
  Bytes data;  // IN data
};

struct UnlinkReply {
  uint32_t seqnum = 0;
  int32_t status = 0;
};

using UsbIpReply = std::variant<SubmitReply, UnlinkReply>;

Result<uint32_t> check_transfer_length(uint32_t length);
Result<int32_t> check_iso_packets(int32_t count);

Bytes encode_reply(const UsbIpReply& reply);

// Takes the lane's bytes as they come, in pieces of any size, and gives whole commands. Nothing it reserves is
// sized by a length the peer wrote before that length was checked.
class CommandReader {
 public:
  // The commands that the bytes complete; an error ends the phase, and the reader is of no further use.
  Result<std::vector<UsbIpCommand>> feed(ByteView bytes);
  // The desktop finished the stream: clean between commands, an error inside one.
  Result<> finish() const;

 private:
  Result<bool> step();  // takes one piece from buffered bytes, if they complete it

  Bytes pending_;
  std::optional<Submit> submit_;  // a submit whose payload or descriptors are still coming
  size_t payload_wanted_ = 0;
  size_t iso_wanted_ = 0;
  std::vector<UsbIpCommand> done_;
};

}  // namespace tavrel::usb

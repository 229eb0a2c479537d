#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/time.hpp"

// How the packets of the inner QUIC connection ride in the relay connection's datagrams. Each datagram begins with a
// kind byte: a whole packet, one chunk of a packet too large for one datagram, or the one-byte confirmation that
// large whole datagrams arrive here. Every layout is stated here and nowhere else.
namespace tavrel::relay {

enum class TunnelKind : uint8_t { Whole = 0x00, Chunk = 0x01, Confirmation = 0x02 };

inline constexpr size_t kChunkHeader = 5;  // kind, packet id (u16 big-endian), index, count
inline constexpr uint8_t kMinChunks = 2;
inline constexpr uint8_t kMaxChunks = 4;
// Packets below this size go whole whenever the relay connection carries datagrams at all.
inline constexpr size_t kSafeWholePacket = 1'162;
// A whole datagram of this size or more, when it arrives, is what the confirmation reports.
inline constexpr size_t kLargeWholeDatagram = kSafeWholePacket + 1;
inline constexpr Duration kLargeWholeProbeInterval = 500ms;
// The inner connection's packets are pinned at this size at most.
inline constexpr uint16_t kTunnelMtu = 1'200;

// The request, written once on the relay connection's control stream, after which the relay forwards datagrams end
// to end: a control frame whose body is the protocol's name, not JSON.
Bytes relay_tunnel_request();

// The datagrams of one packet: without a count, one whole datagram; with n, n chunks of ceil(length / n) bytes (the
// last may be shorter).
std::vector<Bytes> tunnel_chunks(ByteView packet, std::optional<uint8_t> count, uint16_t id);

// How one packet of `length` bytes goes out, given what the relay connection carries now.
struct TunnelSendPlan {
  enum class Kind : uint8_t { Whole, Chunks, Drop };
  Kind kind;
  uint8_t chunks = 0;
  // The chunks go with a whole copy beside them, as the probe for the confirmation: a path that loses large
  // datagrams loses only the copy, never the packet.
  bool whole_probe = false;

  bool operator==(const TunnelSendPlan&) const = default;
};
// `max_datagram` is the relay connection's datagram size now (none: it takes no datagrams). A packet between the
// safe size and the datagram size goes whole only once the peer confirmed such datagrams arrive; before that it
// goes in chunks, with the occasional whole copy (`probe`) that asks for the confirmation.
TunnelSendPlan plan_tunnel_send(size_t length, std::optional<size_t> max_datagram, bool large_whole_ok, bool probe);

// Whether a large packet may go whole as the probe for the confirmation: at most one per interval until confirmed.
// Only a packet of the inner connection's full size is the probe. The confirmation says no more than that some
// whole datagram of the large size arrived, yet from then on every packet goes whole: a path that holds 1,170 bytes
// and not 1,201, confirmed by a shorter probe, would lose each full packet for good. Time goes in; the decision comes
// out. Not thread-safe: its owner locks it.
class LargeWholeProbe {
 public:
  // Granted to a packet of `length` bytes when it has the full size and none was granted yet or the interval has
  // passed; a grant made before the confirmation is recorded as the latest probe, whether or not the packet then goes
  // whole. A shorter packet is refused and leaves the interval as it was.
  bool take(Instant now, size_t length, bool confirmed);

 private:
  std::optional<Instant> last_;
};

// Puts chunked packets back together. Its memory is bounded whatever the peer says: at most 64 unfinished packets,
// each at most 4 chunks no longer than the datagram that brought them, in storage that is reused rather than
// reallocated, so that steady reception allocates nothing. Owned by the tunnel's receive task alone.
class ChunkReassembler {
 public:
  static constexpr size_t kMaxUnfinished = 64;

  struct Result {
    enum class Kind : uint8_t { Nothing, Packet, Confirmation };
    Kind kind = Kind::Nothing;
    ByteView packet;     // valid until the next call, or as long as the datagram for a whole packet
    bool large = false;  // a whole datagram of the size the confirmation is about
  };

  // Malformed and unknown datagrams give Nothing, as does a chunk that leaves its packet unfinished.
  Result take(ByteView datagram);

  size_t unfinished() const;

 private:
  struct Entry {
    bool used = false;
    uint16_t id = 0;
    uint8_t count = 0;
    uint64_t arrival = 0;  // orders the unfinished packets by their first chunk
    std::array<bool, kMaxChunks> filled{};
    std::array<Bytes, kMaxChunks> slots;
  };

  Entry& entry_for(uint16_t id, uint8_t count);

  std::array<Entry, kMaxUnfinished> entries_;
  uint64_t arrivals_ = 0;
  Bytes assembled_;
};

}  // namespace tavrel::relay

#pragma once

#include <cstdint>

// The direct connection's share of the loop's statistics line: what arrived on it since the line was last written.
// On the session's task.
namespace tavrel::paths {

struct ArrivalCounts {
  uint64_t datagram_frames = 0;  // QUIC DATAGRAM frames
  uint64_t udp_datagrams = 0;

  bool operator==(const ArrivalCounts&) const = default;
};

// Counts that went down, as when a new direct connection took the old one's place or the media went back to the
// relay, show as no change.
class ArrivalChange {
 public:
  ArrivalCounts take(ArrivalCounts now);

 private:
  ArrivalCounts before_;
};

}  // namespace tavrel::paths

#pragma once

#include <cstddef>
#include <vector>

#include "common/base/bytes.hpp"

namespace tavrel::quic {

// Packets of one connection gathered to leave in one send: of one size, except that the last may be shorter, and at
// most `limit` of them and kMostBytes in all. One connection's, on its executor.
class SendRun {
 public:
  static constexpr size_t kMostBytes = 65'507;  // the largest UDP payload over IPv4, which a cut send may not exceed

  void set_limit(size_t packets) { limit_ = packets == 0 ? 1 : packets; }

  bool empty() const { return packets_ == 0; }
  size_t packets() const { return packets_; }
  size_t segment() const { return segment_; }
  ByteView bytes() const { return bytes_; }

  // Whether a packet of `length` bytes may join; full() when none can.
  bool takes(size_t length) const;
  bool full() const { return packets_ >= limit_; }
  void add(ByteView packet);
  // The first `packets` went.
  void drop_front(size_t packets);

 private:
  std::vector<uint8_t> bytes_;
  size_t packets_ = 0;
  size_t segment_ = 0;
  size_t limit_ = 1;
};

}  // namespace tavrel::quic

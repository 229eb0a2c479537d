#include "transport/quic/send_run.hpp"

#include <algorithm>

namespace tavrel::quic {

// A packet shorter than the others ends the run: the stack cuts every datagram but the last at the segment size.
bool SendRun::takes(size_t length) const {
  if (packets_ == 0) return true;
  return packets_ < limit_ && bytes_.size() == packets_ * segment_ && length <= segment_ &&
         bytes_.size() + length <= kMostBytes;
}

void SendRun::add(ByteView packet) {
  if (packets_ == 0) segment_ = packet.size();
  bytes_.insert(bytes_.end(), packet.begin(), packet.end());
  ++packets_;
}

void SendRun::drop_front(size_t packets) {
  const size_t sent = std::min(packets, packets_);
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(std::min(sent * segment_, bytes_.size())));
  packets_ -= sent;
  if (packets_ == 0) segment_ = 0;
}

}  // namespace tavrel::quic

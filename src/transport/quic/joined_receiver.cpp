#include "transport/quic/joined_receiver.hpp"

#include <asio/error.hpp>

#include <algorithm>
#include <utility>

namespace tavrel::quic {

Result<std::optional<DatagramSocket::Received>> JoinedReceiver::next(std::span<uint8_t> buffer) {
  for (;;) {
    if (holds()) {
      const size_t length = std::min(segment_, size_ - at_);
      const size_t start = std::exchange(at_, at_ + length);
      if (length > buffer.size()) continue;
      std::copy_n(joined_.begin() + static_cast<ptrdiff_t>(start), length, buffer.begin());
      return DatagramSocket::Received{.size = length, .from = from_, .own_receive = std::exchange(first_, false)};
    }
    const JoinedReceive received = calls_->receive_joined(joined_);
    const auto& error = received.error;
    if (error == asio::error::would_block || error == asio::error::try_again) return std::nullopt;
    // An oversized datagram, or on Windows the echo of an ICMP message, says nothing about the next datagram.
    if (error == asio::error::message_size || error == asio::error::connection_reset ||
        error == asio::error::connection_refused) {
      continue;
    }
    if (error) return fail("receiving from the UDP socket: {}", error.message());
    size_ = std::min(received.size, joined_.size());
    segment_ = received.segment == 0 ? size_ : received.segment;
    at_ = 0;
    first_ = true;
    from_ = received.from;
    // An empty datagram is one all the same: the endpoint is handed it, as it would be without the joining.
    if (size_ == 0) return DatagramSocket::Received{.size = 0, .from = from_};
  }
}

}  // namespace tavrel::quic

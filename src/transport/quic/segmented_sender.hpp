#pragma once

#include <asio/error_code.hpp>

#include <cstddef>

#include "common/base/bytes.hpp"
#include "transport/quic/socket_address.hpp"

namespace tavrel::quic {

// Sends a run of datagrams to one destination in one call where the socket cuts sends into datagrams itself, and
// in one call a datagram where it does not. A socket that refuses a cut send is never asked again. On the socket's
// executor only.
class SegmentedSender {
 public:
  // The socket's two ways of sending, which tests stand in for.
  class Calls {
   public:
    virtual ~Calls() = default;
    virtual asio::error_code send_one(ByteView datagram, const SocketAddress& to) = 0;
    virtual asio::error_code send_segmented(ByteView run, size_t segment, const SocketAddress& to) = 0;
  };

  // `segments` is the most datagrams that one call may carry; 1 sends each on its own.
  SegmentedSender(Calls& calls, size_t segments) : calls_(&calls), segments_(segments) {}

  size_t segments() const { return segments_; }

  // The datagrams of `run`, `segment` bytes each and the last perhaps shorter: `sent` went, and when `error` is
  // set the next `failed` of them (one, or the whole of a cut send) met it.
  struct Sent {
    size_t sent = 0;
    size_t failed = 0;
    asio::error_code error;
  };
  Sent send(ByteView run, size_t segment, const SocketAddress& to);

 private:
  Calls* calls_;
  size_t segments_;
};

}  // namespace tavrel::quic

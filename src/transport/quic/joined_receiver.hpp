#pragma once

#include <cstddef>
#include <span>

#include "transport/quic/datagram_socket.hpp"
#include "transport/quic/udp_offload.hpp"

namespace tavrel::quic {

// Hands out one datagram a call from receives into which the socket may join several: those of one sender, all of
// one size but the last, which may be shorter. Each datagram goes on as the endpoint would have had it on its own,
// and a receive whose segment size is not given is one datagram. On the socket's executor only.
class JoinedReceiver {
 public:
  // The socket's receive, which tests stand in for.
  class Calls {
   public:
    virtual ~Calls() = default;
    virtual JoinedReceive receive_joined(std::span<uint8_t> buffer) = 0;
  };

  // `largest` is the most bytes that the socket joins into one receive.
  JoinedReceiver(Calls& calls, size_t largest) : calls_(&calls), joined_(largest) {}

  // Whether datagrams of the last receive are still to be handed out.
  bool holds() const { return at_ < size_; }

  // The next datagram into `buffer`, as DatagramSocket::try_receive gives it: nothing when none is waiting, and a
  // datagram longer than `buffer` dropped.
  Result<std::optional<DatagramSocket::Received>> next(std::span<uint8_t> buffer);

 private:
  Calls* calls_;
  Bytes joined_;
  size_t size_ = 0;
  size_t segment_ = 0;
  size_t at_ = 0;
  bool first_ = false;  // the next datagram handed out is the first of its receive
  SocketAddress from_;
};

}  // namespace tavrel::quic

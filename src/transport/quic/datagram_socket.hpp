#pragma once

#include <cstdint>
#include <span>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/socket_address.hpp"

namespace tavrel::quic {

// What an endpoint sends and receives its packets through: a UDP socket, the probe socket that shares one with STUN,
// or the datagrams of a relay connection. Non-blocking calls plus waits, so that a batch of datagrams costs no
// coroutine per packet. Used on the endpoint's executor only.
class DatagramSocket {
 public:
  virtual ~DatagramSocket() = default;

  virtual SocketAddress local_address() const = 0;

  // One waiting datagram into `buffer`: its length and sender, or nothing when none is waiting. A datagram longer
  // than the buffer is dropped, not truncated, and the next is taken.
  struct Received {
    size_t size;
    SocketAddress from;
  };
  virtual Result<std::optional<Received>> try_receive(std::span<uint8_t> buffer) = 0;
  virtual Task<Result<>> wait_readable() = 0;

  // False when the socket's buffer is full; then wait_writable().
  virtual Result<bool> try_send(ByteView datagram, const SocketAddress& to) = 0;
  // The same for a datagram outside QUIC, whose sender counts what did not go: a refusal that try_send takes for
  // a lost packet (no route, say) is an error here.
  virtual Result<bool> try_send_reporting(ByteView datagram, const SocketAddress& to) { return try_send(datagram, to); }
  virtual Task<Result<>> wait_writable() = 0;

  // Ends every wait with an error, and every call after it.
  virtual void close() = 0;
};

}  // namespace tavrel::quic

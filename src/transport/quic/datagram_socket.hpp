#pragma once

#include <algorithm>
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
    // False for a datagram that the system joined behind another into one receive: no call of its own brought it.
    bool own_receive = true;
  };
  virtual Result<std::optional<Received>> try_receive(std::span<uint8_t> buffer) = 0;
  virtual Task<Result<>> wait_readable() = 0;

  // False when the socket's buffer is full; then wait_writable().
  virtual Result<bool> try_send(ByteView datagram, const SocketAddress& to) = 0;
  // The same for a datagram outside QUIC, whose sender counts what did not go: a refusal that try_send takes for
  // a lost packet (no route, say) is an error here.
  virtual Result<bool> try_send_reporting(ByteView datagram, const SocketAddress& to) { return try_send(datagram, to); }
  virtual Task<Result<>> wait_writable() = 0;

  // Datagrams of `segment` bytes laid end to end in `run`, the last perhaps shorter, all to `to`: how many went
  // before the socket's buffer filled. Up to run_limit() of them go in one call; by default each goes on its own.
  virtual Result<size_t> try_send_run(ByteView run, size_t segment, const SocketAddress& to) {
    size_t sent = 0;
    if (segment == 0) return sent;
    for (size_t at = 0; at < run.size(); at += segment, ++sent) {
      if (!TRY(try_send(run.subspan(at, std::min(segment, run.size() - at)), to))) break;
    }
    return sent;
  }
  virtual size_t run_limit() const { return 1; }

  // Ends every wait with an error, and every call after it.
  virtual void close() = 0;
};

}  // namespace tavrel::quic

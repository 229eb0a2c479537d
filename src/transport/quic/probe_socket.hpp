#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "transport/async/channel.hpp"
#include "transport/quic/datagram_socket.hpp"

namespace tavrel::quic {

// A datagram that arrived on a probing endpoint's socket outside QUIC: a STUN request or answer.
struct ProbeDatagram {
  Bytes payload;
  SocketAddress source;
};

using ProbeReceiver = Receiver<ProbeDatagram>;

// Shares one UDP socket between an endpoint and the STUN traffic of NAT traversal. Receiving, it takes every
// datagram whose first byte is below 4 out of the endpoint's way and into a channel; QUIC sees only its own packets,
// whose first byte is at least 0x40 because no peer of a probing endpoint may grease the fixed bit. Everything else
// goes straight to the real socket.
//
// The socket under it hands over one datagram per receive: where the stack joins datagrams into one receive, the UDP
// socket splits them first, so each is classified by its own first byte, and a STUN answer that the stack joined
// behind QUIC packets of the same sender still reaches the channel.
//
// Held through a shared handle: the endpoint receives through it, and the relay client and the hole punch send raw
// datagrams on it and read its channel. All of them run on the endpoint's executor; `dropped` may be read anywhere.
class ProbeSocket final : public DatagramSocket {
 public:
  static constexpr size_t kChannelCapacity = 64;

  // The probe socket over `inner`, and the one receiving end of its channel.
  static std::pair<std::shared_ptr<ProbeSocket>, ProbeReceiver> create(std::unique_ptr<DatagramSocket> inner);

  explicit ProbeSocket(std::unique_ptr<DatagramSocket> inner, Sender<ProbeDatagram> probes);

  // A probe datagram: not empty, and its first byte below 4. STUN's two leading zero bits put its messages there.
  static bool is_probe(ByteView datagram) { return !datagram.empty() && datagram[0] < 4; }

  SocketAddress local_address() const override { return inner_->local_address(); }
  // The next QUIC datagram. Probe datagrams met on the way go to the channel, or are counted as dropped when it is
  // full or its receiver is gone: a full channel costs a probe, never a QUIC packet.
  Result<std::optional<Received>> try_receive(std::span<uint8_t> buffer) override;
  Task<Result<>> wait_readable() override { return inner_->wait_readable(); }
  Result<bool> try_send(ByteView datagram, const SocketAddress& to) override { return inner_->try_send(datagram, to); }
  Result<bool> try_send_reporting(ByteView datagram, const SocketAddress& to) override {
    return inner_->try_send_reporting(datagram, to);
  }
  Task<Result<>> wait_writable() override { return inner_->wait_writable(); }
  Result<size_t> try_send_run(ByteView run, size_t segment, const SocketAddress& to) override {
    return inner_->try_send_run(run, segment, to);
  }
  size_t run_limit() const override { return inner_->run_limit(); }
  // Closes the real socket and the channel: its receiver takes what was queued, then sees the end.
  void close() override;

  // Probe datagrams that could not be queued.
  uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  void queue_probe(ByteView datagram, const SocketAddress& source);

  std::unique_ptr<DatagramSocket> inner_;
  std::optional<Sender<ProbeDatagram>> probes_;
  std::atomic<uint64_t> dropped_ = 0;
};

// The kind of the error of a raw send that the socket's buffer had no room for.
struct SendWouldBlock {};

// Sends one datagram outside QUIC from the probe socket's port, once: no retry and no waiting. A full send buffer is
// the error SendWouldBlock; the socket's own errors come as they are. An IPv4-mapped destination goes to its IPv4
// address, as a dialled one does.
Result<> send_raw_datagram(ProbeSocket& socket, const SocketAddress& to, ByteView datagram);

}  // namespace tavrel::quic

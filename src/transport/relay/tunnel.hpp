#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "transport/async/channel.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/connection.hpp"
#include "transport/quic/datagram_socket.hpp"
#include "transport/quic/endpoint.hpp"
#include "transport/quic/transport_settings.hpp"
#include "transport/quic/transport_tuning.hpp"
#include "transport/relay/tunnel_framing.hpp"

// The end-to-end tunnel: an inner QUIC connection to the desktop's host carried in the relay connection's datagrams,
// so that the relay forwards what it cannot read. Everything here runs on the session's executor; the counters and
// the confirmation flag are atomics and may be read anywhere.
namespace tavrel::relay {

// The fixed ends of the inner connection, from IPv4's documentation range: they name the two sides, nothing routes
// them.
inline const quic::SocketAddress kTunnelLocal = quic::SocketAddress::v4({192, 0, 2, 1}, 1);
inline const quic::SocketAddress kTunnelPeer = quic::SocketAddress::v4({192, 0, 2, 2}, 1);
inline constexpr size_t kTunnelChannelCapacity = 1'024;

struct TunnelCounters {
  std::atomic<uint64_t> whole_sent = 0;
  std::atomic<uint64_t> chunked_sent = 0;  // per packet, not per chunk
  // Packets that could not go (no datagrams, too many chunks), datagrams whose send failed, and received packets
  // that found the socket's queue full.
  std::atomic<uint64_t> dropped = 0;
  std::atomic<uint64_t> received = 0;
};

// The sending side of a tunnel, shared by its socket and its receive task.
class TunnelLink {
 public:
  TunnelLink(quic::Connection relay, std::shared_ptr<TunnelCounters> counters);

  // Frames and sends one inner packet. Never waits and reports nothing: what does not go is counted, and the inner
  // connection sees a loss.
  void send(ByteView packet);

  void confirm_large_whole() { large_whole_ok_.store(true, std::memory_order_relaxed); }
  bool large_whole_ok() const { return large_whole_ok_.load(std::memory_order_relaxed); }

  const quic::Connection& relay() const { return relay_; }
  TunnelCounters& counters() const { return *counters_; }

 private:
  void send_all(const std::vector<Bytes>& datagrams);

  quic::Connection relay_;
  std::shared_ptr<TunnelCounters> counters_;
  std::mutex probe_mutex_;  // held for the decision only, never across a send
  LargeWholeProbe probe_;
  std::atomic<uint16_t> next_packet_id_ = 0;
  std::atomic<bool> large_whole_ok_ = false;
};

void send_tunnel_datagram(TunnelLink& link, ByteView packet);

// What the inner endpoint sends and receives through. Its packets come from the tunnel's receive task through a
// bounded queue; the buffers go back to that task afterwards, so that reception reuses them. When the receive task
// has ended the socket falls silent rather than failing, and the inner connection times out or is closed for it.
class TunnelSocket final : public quic::DatagramSocket {
 public:
  TunnelSocket(std::shared_ptr<TunnelLink> link, Receiver<Bytes> packets, Sender<Bytes> spent);

  quic::SocketAddress local_address() const override { return kTunnelLocal; }
  Result<std::optional<Received>> try_receive(std::span<uint8_t> buffer) override;
  Task<Result<>> wait_readable() override;
  // The destination is ignored: everything goes to the far end of the tunnel. Always accepted.
  Result<bool> try_send(ByteView datagram, const quic::SocketAddress& to) override;
  Task<Result<>> wait_writable() override;
  void close() override;

 private:
  std::shared_ptr<TunnelLink> link_;
  Receiver<Bytes> packets_;
  Sender<Bytes> spent_;
  bool closed_ = false;
};

// The tunnel's pieces. `forwarder` moves the relay connection's datagrams to the socket; it owns nothing that the
// caller must keep, and the caller runs it (beside the inner connection's work, in one task) for as long as the
// tunnel is used, so that it is cancelled and finished before the runtime goes.
struct Tunnel {
  std::shared_ptr<TunnelSocket> socket;
  std::shared_ptr<TunnelLink> link;
  std::shared_ptr<TunnelCounters> counters;
  Task<void> forwarder;
};

// The socket and link over the relay connection, with their forwarder not yet started. The inner endpoint is then
// made over the socket.
Tunnel build_tunnel_endpoint(quic::Connection relay);

// Moves the relay connection's datagrams to the socket: whole packets as they are, chunks once complete, and the
// peer's confirmation to the link. Sends our own confirmation once, at the first large whole datagram. Ends with the
// relay connection.
Task<void> run_tunnel_forwarder(quic::Connection relay, std::shared_ptr<TunnelLink> link, Sender<Bytes> packets,
                                Receiver<Bytes> spent);

// Closes the inner endpoint, and every connection on it, as soon as the relay connection ends. Run beside the
// forwarder, by the same owner.
Task<void> close_inner_with_relay(quic::Connection relay, quic::Endpoint inner);

// The transport settings of the inner connection: the usual ones, with the packet size pinned.
std::shared_ptr<const quic::TransportSettings> tunnel_transport_config(const quic::TransportTuning& settings);

// Whether a failed inner handshake was a TLS refusal, ours or the host's: the host is not the pinned one.
bool close_reason_check(const Error& error);

struct HostNotVerified {};
Error host_not_verified(const Error& handshake);

}  // namespace tavrel::relay

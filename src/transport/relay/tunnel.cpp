#include "transport/relay/tunnel.hpp"

#include <asio/this_coro.hpp>

#include <algorithm>
#include <cstring>
#include <format>
#include <tuple>

#include "common/base/log.hpp"
#include "transport/async/select.hpp"
#include "transport/async/wake_list.hpp"

namespace tavrel::relay {
namespace {

constexpr log::Target kLog{"vesk_quic::tunnel"};
constexpr uint64_t kTlsAlertFirst = 0x100;
constexpr uint64_t kTlsAlertLast = 0x1FF;

void count(std::atomic<uint64_t>& counter) { counter.fetch_add(1, std::memory_order_relaxed); }

std::optional<size_t> datagram_limit(const quic::Connection& relay) {
  const size_t limit = relay.max_datagram_size();
  return limit == 0 ? std::nullopt : std::optional(limit);
}

// One datagram off the relay connection, through the reassembler, to where it belongs.
struct Forwarder {
  quic::Connection& relay;
  TunnelLink& link;
  Sender<Bytes>& packets;
  Receiver<Bytes>& spent;
  ChunkReassembler reassembler;
  bool confirmation_sent = false;

  void handle(ByteView datagram) {
    const auto result = reassembler.take(datagram);
    switch (result.kind) {
      case ChunkReassembler::Result::Kind::Nothing:
        return;
      case ChunkReassembler::Result::Kind::Confirmation:
        link.confirm_large_whole();
        return;
      case ChunkReassembler::Result::Kind::Packet:
        count(link.counters().received);
        if (result.large && !confirmation_sent) confirm();
        deliver(result.packet);
        return;
    }
  }

  // A failed send is tried again at the next large whole datagram.
  void confirm() {
    const uint8_t confirmation = static_cast<uint8_t>(TunnelKind::Confirmation);
    confirmation_sent = relay.send_datagram(ByteView(&confirmation, 1)).has_value();
  }

  // Never waits: a full queue loses the packet, as a congested UDP socket would.
  void deliver(ByteView packet) {
    if (!packets.has_room()) {
      count(link.counters().dropped);
      return;
    }
    Bytes buffer = spent.try_receive().value_or(Bytes{});
    buffer.assign(packet.begin(), packet.end());
    if (!packets.try_send(std::move(buffer))) count(link.counters().dropped);
  }
};

}  // namespace

TunnelLink::TunnelLink(quic::Connection relay, std::shared_ptr<TunnelCounters> counters)
    : relay_(std::move(relay)), counters_(std::move(counters)) {}

void TunnelLink::send(ByteView packet) {
  bool probe = false;
  if (packet.size() >= kSafeWholePacket) {
    const std::scoped_lock lock(probe_mutex_);
    probe = probe_.take(Clock::now(), packet.size(), large_whole_ok());
  }
  const auto plan = plan_tunnel_send(packet.size(), datagram_limit(relay_), large_whole_ok(), probe);
  if (plan.kind == TunnelSendPlan::Kind::Drop) {
    count(counters_->dropped);
    return;
  }
  const uint16_t id = next_packet_id_.fetch_add(1, std::memory_order_relaxed);
  const bool whole = plan.kind == TunnelSendPlan::Kind::Whole;
  count(whole ? counters_->whole_sent : counters_->chunked_sent);
  if (plan.whole_probe) {
    count(counters_->whole_sent);
    send_all(tunnel_chunks(packet, std::nullopt, id));
  }
  send_all(tunnel_chunks(packet, whole ? std::nullopt : std::optional(plan.chunks), id));
}

void TunnelLink::send_all(const std::vector<Bytes>& datagrams) {
  for (const Bytes& datagram : datagrams) {
    if (!relay_.send_datagram(datagram)) count(counters_->dropped);
  }
}

void send_tunnel_datagram(TunnelLink& link, ByteView packet) { link.send(packet); }

TunnelSocket::TunnelSocket(std::shared_ptr<TunnelLink> link, Receiver<Bytes> packets, Sender<Bytes> spent)
    : link_(std::move(link)), packets_(std::move(packets)), spent_(std::move(spent)) {}

Result<std::optional<quic::DatagramSocket::Received>> TunnelSocket::try_receive(std::span<uint8_t> buffer) {
  if (closed_) return fail("the tunnel socket is closed");
  while (auto packet = packets_.try_receive()) {
    const size_t size = packet->size();
    const bool fits = size <= buffer.size();
    if (fits) std::memcpy(buffer.data(), packet->data(), size);
    std::ignore = spent_.try_send(std::move(*packet));  // back for reuse; when the receive task is gone it is freed
    if (fits) return Received{.size = size, .from = kTunnelPeer};
  }
  return std::nullopt;
}

Task<Result<>> TunnelSocket::wait_readable() {
  auto park = Park::create(co_await asio::this_coro::executor);
  const ParkedOn parked(packets_.wakes(), park);
  for (;;) {
    if (closed_) co_return fail("the tunnel socket is closed");
    // Once the receive task has gone there is nothing to read, ever; the wait lasts until close().
    if (packets_.queued() > 0) co_return Result<>{};
    co_await park->wait();
  }
}

Result<bool> TunnelSocket::try_send(ByteView datagram, const quic::SocketAddress&) {
  if (closed_) return fail("the tunnel socket is closed");
  send_tunnel_datagram(*link_, datagram);
  return true;
}

Task<Result<>> TunnelSocket::wait_writable() {
  if (closed_) co_return fail("the tunnel socket is closed");
  co_return Result<>{};
}

void TunnelSocket::close() {
  closed_ = true;
  packets_.wakes().wake_all();
}

Tunnel build_tunnel_endpoint(quic::Connection relay) {
  auto counters = std::make_shared<TunnelCounters>();
  auto link = std::make_shared<TunnelLink>(relay, counters);
  auto [packets_in, packets_out] = make_channel<Bytes>(kTunnelChannelCapacity);
  auto [spent_in, spent_out] = make_channel<Bytes>(kTunnelChannelCapacity);
  auto socket = std::make_shared<TunnelSocket>(link, std::move(packets_out), std::move(spent_in));
  auto forwarder = run_tunnel_forwarder(std::move(relay), link, std::move(packets_in), std::move(spent_out));
  return {.socket = std::move(socket),
          .link = std::move(link),
          .counters = std::move(counters),
          .forwarder = std::move(forwarder)};
}

Task<void> run_tunnel_forwarder(quic::Connection relay, std::shared_ptr<TunnelLink> link, Sender<Bytes> packets,
                                Receiver<Bytes> spent) {
  Forwarder forwarder{.relay = relay, .link = *link, .packets = packets, .spent = spent};
  Bytes datagram;  // swapped with the connection's queue, so its storage circulates
  for (;;) {
    while (relay.try_receive_datagram(datagram)) forwarder.handle(datagram);
    if (relay.close_reason() || packets.is_closed()) co_return;
    co_await first_ready(std::nullopt, relay);
  }
}

Task<void> close_inner_with_relay(quic::Connection relay, quic::Endpoint inner) {
  const Error reason = co_await relay.closed();
  kLog.debug("tunnel: the relay connection ended, so the inner one does too", {{"reason", reason.chain()}});
  inner.close(0, "relay connection ended");
}

std::shared_ptr<const quic::TransportSettings> tunnel_transport_config(const quic::TransportTuning& settings) {
  auto transport = quic::transport_config(settings);
  transport.fixed_mtu = kTunnelMtu;
  return std::make_shared<const quic::TransportSettings>(std::move(transport));
}

bool close_reason_check(const Error& error) {
  const auto* lost = error.find<quic::ConnectionLost>();
  if (!lost) return false;
  if (lost->reason == quic::ConnectionLost::Reason::TlsAlert) return true;
  return lost->reason == quic::ConnectionLost::Reason::TransportError && lost->code >= kTlsAlertFirst &&
         lost->code <= kTlsAlertLast;
}

Error host_not_verified(const Error& handshake) {
  return Error(HostNotVerified{},
               std::format("the desktop at the other end of the relay is not the one this ticket names, so nothing "
                           "was sent to it ({})",
                           handshake.chain()));
}

}  // namespace tavrel::relay

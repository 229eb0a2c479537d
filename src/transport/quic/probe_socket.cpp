#include "transport/quic/probe_socket.hpp"

namespace tavrel::quic {
namespace {

// Probe datagrams taken in one receive before the endpoint gets its turn again: a flood of them must not keep its
// connections from their timers.
constexpr size_t kProbesPerReceive = 64;

}  // namespace

std::pair<std::shared_ptr<ProbeSocket>, ProbeReceiver> ProbeSocket::create(std::unique_ptr<DatagramSocket> inner) {
  auto [sender, receiver] = make_channel<ProbeDatagram>(kChannelCapacity);
  return {std::make_shared<ProbeSocket>(std::move(inner), std::move(sender)), std::move(receiver)};
}

ProbeSocket::ProbeSocket(std::unique_ptr<DatagramSocket> inner, Sender<ProbeDatagram> probes)
    : inner_(std::move(inner)), probes_(std::move(probes)) {}

Result<std::optional<DatagramSocket::Received>> ProbeSocket::try_receive(std::span<uint8_t> buffer) {
  for (size_t probes = 0; probes < kProbesPerReceive; ++probes) {
    auto received = TRY(inner_->try_receive(buffer));
    if (!received) return std::nullopt;
    const auto datagram = ByteView(buffer).first(received->size);
    if (!is_probe(datagram)) return received;
    queue_probe(datagram, received->from);
  }
  // More may be waiting; the socket is still readable, so the endpoint comes back for them after its own work.
  return std::nullopt;
}

// The copy is made only once there is room for it, so probes beyond the channel's capacity cost nothing.
void ProbeSocket::queue_probe(ByteView datagram, const SocketAddress& source) {
  if (!probes_ || !probes_->has_room()) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (!probes_->try_send(ProbeDatagram{.payload = to_bytes(datagram), .source = source})) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
  }
}

void ProbeSocket::close() {
  inner_->close();
  probes_.reset();
}

Result<> send_raw_datagram(ProbeSocket& socket, const SocketAddress& to, ByteView datagram) {
  if (!TRY(socket.try_send_reporting(datagram, to.unmapped()))) {
    return fail(Error(SendWouldBlock{}, "the socket's send buffer is full"));
  }
  return {};
}

}  // namespace tavrel::quic

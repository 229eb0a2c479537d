#include "stream/datagrams/datagram_task.hpp"

#include <vector>

#include "common/base/log.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::datagrams {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};

}  // namespace

Task<void> datagram_task(quic::Connection connection, Sender<wire::MediaHostToClient> messages,
                         DatagramReceiver receiver) {
  std::vector<wire::MediaHostToClient> out;
  while (true) {
    auto datagram = co_await connection.receive_datagram();
    if (!datagram) {
      kLog.info("datagram stream ended", {{"error", datagram.error()}});
      co_return;
    }
    out.clear();
    const Instant arrived = Clock::now();
    receiver.on_datagram(SharedBytes(std::move(*datagram)), out);
    for (auto& message : out) {
      if (auto* packet = std::get_if<wire::EncodedPacket>(&message)) packet->received_at = arrived;
      if (!messages.try_send(std::move(message))) co_return;  // the loop has gone; unbounded, so never full
    }
  }
}

}  // namespace tavrel::datagrams

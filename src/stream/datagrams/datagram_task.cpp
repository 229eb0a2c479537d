#include "stream/datagrams/datagram_task.hpp"

#include <vector>

#include "common/base/log.hpp"
#include "transport/async/select.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::datagrams {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};

}  // namespace

// One wait for each run of datagrams that the connection queued, not one for each datagram, and one buffer swapped
// with the connection's queue, whose storage then goes round: a datagram costs neither a wait's registration nor an
// allocation of its own.
Task<void> datagram_task(quic::Connection connection, Sender<wire::MediaHostToClient> messages,
                         DatagramReceiver receiver) {
  std::vector<wire::MediaHostToClient> out;
  Bytes datagram;
  for (;;) {
    while (connection.try_receive_datagram(datagram)) {
      out.clear();
      const Instant arrived = Clock::now();
      receiver.on_datagram(datagram, out);
      for (auto& message : out) {
        if (auto* packet = std::get_if<wire::EncodedPacket>(&message)) packet->received_at = arrived;
        if (!messages.try_send(std::move(message))) co_return;  // the loop has gone; unbounded, so never full
      }
    }
    if (auto lost = connection.close_reason()) {
      kLog.info("datagram stream ended", {{"error", *lost}});
      co_return;
    }
    co_await first_ready(std::nullopt, connection);
  }
}

}  // namespace tavrel::datagrams

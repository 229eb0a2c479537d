#include "stream/datagrams/host_stream_reader.hpp"

#include "common/base/log.hpp"
#include "stream/datagrams/datagram_counters.hpp"
#include "stream/wire/message_codec.hpp"

namespace tavrel::datagrams {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};

}  // namespace

Task<void> host_stream_reader(quic::RecvStream stream, std::shared_ptr<ReaderShared> shared,
                              Sender<wire::MediaHostToClient> messages) {
  for (;;) {
    auto message = co_await wire::recv_host_message(stream);
    if (!message) {
      // Letting the stream go asks the host to stop sending on it; the session's own writing on the stream's other
      // half stays open, so it can still say it is leaving.
      kLog.info("host stream read ended: " + message.error().chain());
      co_return;
    }
    ++shared->messages_seen;
    if (auto* packet = std::get_if<wire::EncodedPacket>(&*message)) {
      packet->received_at = Clock::now();
      raise_to(shared->stream_pts_ms, packet->pts_ms);
    }
    if (!messages.try_send(std::move(*message))) co_return;  // the loop has gone
  }
}

}  // namespace tavrel::datagrams

#include "stream/paths/session_totals.hpp"

#include "common/base/log.hpp"

namespace tavrel::paths {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};

}  // namespace

void log_session_totals(std::string_view side, const std::optional<quic::Connection>& connection) {
  if (!connection) return;
  const quic::LinkStats stats = connection->stats();
  const std::string remote = std::format("{}", connection->remote_address());
  kLog.info(
      "quic: this connection's totals at session end (set udp_rx_datagrams beside the relay's pkt_sent for "
      "this leg)",
      {{"side", side},
       {"remote", remote},
       {"udp_rx_datagrams", stats.udp_datagrams_received},
       {"udp_rx_ios", stats.udp_receive_calls},
       {"udp_tx_datagrams", stats.udp_datagrams_sent},
       {"pkt_sent", stats.packets_sent},
       {"pkt_lost", stats.packets_lost},
       {"dgram_frames_rx", stats.datagrams_received},
       {"dgram_frames_tx", stats.datagrams_sent},
       {"ack_frames_rx", stats.ack_frames_received}});
}

}  // namespace tavrel::paths

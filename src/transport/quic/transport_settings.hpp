#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/time.hpp"
#include "transport/quic/congestion.hpp"
#include "transport/quic/transport_tuning.hpp"

namespace tavrel::quic {

// What every connection of the viewer is made with, from the transport's tuning; a fresh value logs what it took.
struct TransportSettings {
  uint64_t stream_receive_window = TransportTuning{}.stream_receive_window;
  uint64_t send_window = 4 * stream_receive_window;  // bytes sent and not yet acknowledged, on the whole connection
  std::shared_ptr<const CongestionFactory> congestion;
  bool segmentation_offload = true;
  Duration idle_timeout = TransportTuning{}.idle_timeout;  // also bounds the handshake
  Duration keep_alive = TransportTuning{}.keep_alive;
  uint64_t datagram_send_buffer = TransportTuning{}.datagram_send_buffer;
  // None: this side does not take datagrams.
  std::optional<uint64_t> datagram_receive_buffer = TransportTuning{}.datagram_receive_buffer;
  // Packets of exactly this size at most, with path-MTU discovery off; none: discovery from the usual start. A
  // connection inside another one's datagrams pins it, since no probe of its own can tell what the outer path takes.
  std::optional<uint16_t> fixed_mtu;
};

TransportSettings transport_config(const TransportTuning& tuning);
std::shared_ptr<const TransportSettings> shared_transport_config(const TransportTuning& tuning);

std::shared_ptr<const CongestionFactory> congestion_factory(const TransportTuning& tuning);

// The application protocol ids to offer: the requested one, then its older companion where it has one.
std::vector<std::string> alpn_list(std::string_view id);

// AB:cd 12 -> abcd12
std::string normalize_pin(std::string_view text);

inline constexpr uint64_t kMaxVarint = (uint64_t{1} << 62) - 1;

}  // namespace tavrel::quic

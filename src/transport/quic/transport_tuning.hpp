#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/time.hpp"
#include "common/env/setting_rows.hpp"
#include "common/env/settings.hpp"

namespace tavrel::quic {

enum class Congestion : uint8_t { Bbr, BbrBounded, Forwarder, Cubic, NewReno, Copa };

// As the logs and the controller's factory name it.
std::string_view congestion_name(Congestion congestion);

// The transport's settings as the program's start-up read them, once: what each connection's TransportSettings and
// each UDP socket are made from. Unset, each holds its row's default; a test builds one directly.
struct TransportTuning {
  uint64_t stream_receive_window = env::unset_count("TAVREL_STREAM_RECEIVE_WINDOW");
  Congestion congestion = Congestion::Bbr;
  // TAVREL_CC as given where it names no controller this build knows: each connection warns as it falls back.
  std::optional<std::string> unknown_congestion;
  std::optional<double> bdp_multiple;  // at least 1; none: each bounded controller's own
  uint64_t target_queue_ms = env::unset_count("TAVREL_CC_TARGET_QUEUE_MS");
  double copa_delta = env::unset_fraction("TAVREL_CC_COPA_DELTA");
  bool segmentation_offload = true;
  // TAVREL_GSO as given where it is neither on nor off: each connection warns, and leaves offload on.
  std::optional<std::string> offload_not_a_switch;
  bool datagrams = true;  // only exactly "0" refuses them
  uint64_t datagram_send_buffer = env::unset_count("TAVREL_DATAGRAM_SEND_BUFFER");
  uint64_t datagram_receive_buffer = env::unset_count("TAVREL_DATAGRAM_RECV_BUFFER");
  Duration idle_timeout = std::chrono::milliseconds(env::unset_count("TAVREL_IDLE_TIMEOUT_MS"));
  Duration keep_alive = std::chrono::milliseconds(env::unset_count("TAVREL_KEEPALIVE_MS"));
  uint64_t udp_receive_buffer = env::unset_count("TAVREL_UDP_RECV_BUFFER");
  uint64_t udp_send_buffer = env::unset_count("TAVREL_UDP_SEND_BUFFER");
  uint32_t dscp = 32;  // CS4; 0 marks nothing

  static TransportTuning of(const env::Settings& settings);
};

// The DSCP code point that TAVREL_DSCP asks for; 32 (CS4) when unset or unusable, 0 for no marking.
uint32_t dscp_setting(const std::optional<std::string>& value);

}  // namespace tavrel::quic

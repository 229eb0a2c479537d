#include "transport/quic/transport_tuning.hpp"

#include <algorithm>
#include <cmath>

#include "common/base/text.hpp"
#include "common/env/setting.hpp"

namespace tavrel::quic {
namespace {

struct CongestionWord {
  std::string_view word;
  Congestion congestion;
};

constexpr CongestionWord kCongestionWords[] = {
    {"bbr", Congestion::Bbr},
    {"bbr-bounded", Congestion::BbrBounded},
    {"bounded", Congestion::BbrBounded},
    {"forwarder", Congestion::Forwarder},
    {"relay", Congestion::Forwarder},
    {"cubic", Congestion::Cubic},
    {"newreno", Congestion::NewReno},
    {"reno", Congestion::NewReno},
    {"copa", Congestion::Copa},
};

// None for a word this build does not know; blank counts as unset.
std::optional<Congestion> congestion_of(const std::string& value) {
  const std::string word = ascii_lower(trim(value));
  if (word.empty()) return Congestion::Bbr;
  const auto found = std::ranges::find(kCongestionWords, word, &CongestionWord::word);
  if (found == std::end(kCongestionWords)) return std::nullopt;
  return found->congestion;
}

}  // namespace

std::string_view congestion_name(Congestion congestion) {
  switch (congestion) {
    case Congestion::Bbr:
      return "bbr";
    case Congestion::BbrBounded:
      return "bbr-bounded";
    case Congestion::Forwarder:
      return "forwarder";
    case Congestion::Cubic:
      return "cubic";
    case Congestion::NewReno:
      return "newreno";
    case Congestion::Copa:
      return "copa";
  }
  return "bbr";
}

uint32_t dscp_setting(const std::optional<std::string>& value) {
  if (!value) return 32;
  const auto number = parse_number<uint32_t>(trim(*value));
  return number && *number < 64 ? *number : 32;
}

TransportTuning TransportTuning::of(const env::Settings& settings) {
  TransportTuning tuning;
  tuning.stream_receive_window = env::read_count(settings.stream_receive_window, tuning.stream_receive_window);
  if (settings.cc) {
    const auto congestion = congestion_of(*settings.cc);
    if (!congestion) tuning.unknown_congestion = settings.cc;
    tuning.congestion = congestion.value_or(Congestion::Bbr);
  }
  const auto multiple = env::read_fraction(settings.cc_bdp_multiple);
  if (multiple && std::isfinite(*multiple) && *multiple >= 1) tuning.bdp_multiple = multiple;
  tuning.target_queue_ms = env::read_count(settings.cc_target_queue_ms, tuning.target_queue_ms);
  const auto delta = env::read_fraction(settings.cc_copa_delta);
  if (delta && std::isfinite(*delta) && *delta > 0) tuning.copa_delta = *delta;
  tuning.segmentation_offload = env::switch_is_on(settings.gso);
  if (env::is_not_a_switch(settings.gso)) tuning.offload_not_a_switch = settings.gso;
  tuning.datagrams = settings.datagrams != "0";
  tuning.datagram_send_buffer = env::read_count(settings.datagram_send_buffer, tuning.datagram_send_buffer);
  tuning.datagram_receive_buffer = env::read_count(settings.datagram_recv_buffer, tuning.datagram_receive_buffer);
  tuning.idle_timeout = env::read_duration_ms(settings.idle_timeout_ms, tuning.idle_timeout);
  tuning.keep_alive = env::read_duration_ms(settings.keepalive_ms, tuning.keep_alive);
  tuning.udp_receive_buffer = env::read_count(settings.udp_recv_buffer, tuning.udp_receive_buffer);
  tuning.udp_send_buffer = env::read_count(settings.udp_send_buffer, tuning.udp_send_buffer);
  tuning.dscp = dscp_setting(settings.dscp);
  return tuning;
}

}  // namespace tavrel::quic

#include "transport/quic/transport_settings.hpp"

#include <cctype>

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "transport/quic/bounded.hpp"
#include "transport/quic/copa.hpp"

namespace tavrel::quic {
namespace {

constexpr log::Target kLog{"vesk_quic"};
constexpr std::string_view kLibraryName = "ngtcp2";

void size_windows(TransportSettings& transport, const TransportTuning& tuning) {
  const uint64_t window = tuning.stream_receive_window;
  if (window <= kMaxVarint) transport.stream_receive_window = window;
  const uint64_t send = saturating_mul(4, window);
  if (window <= kMaxVarint && send <= kMaxVarint) transport.send_window = send;
  const uint64_t peak_kbps = 80'000;
  const uint64_t worst_case_rtt_ms = 400;
  kLog.debug("quic: flow-control windows sized from the ladder's top rung",
             {{"stream_receive_window", window}, {"peak_kbps", peak_kbps}, {"worst_case_rtt_ms", worst_case_rtt_ms}});
}

void choose_congestion(TransportSettings& transport, const TransportTuning& tuning) {
  const std::string_view name = congestion_name(tuning.congestion);
  transport.congestion = congestion_factory(tuning);
  if (const auto& requested = tuning.unknown_congestion) {
    const std::string_view applied = "bbr";
    kLog.warn(
        "TAVREL_CC names a congestion controller this build does not know; it fell back to the default. Valid: bbr, "
        "bbr-bounded (or bounded), forwarder (or relay), cubic, newreno, copa",
        {{"requested", *requested}, {"applied", applied}});
  }
  std::optional<double> multiple;
  std::optional<uint64_t> floor_mbit_s;
  std::optional<uint64_t> queue_ms;
  std::optional<double> delta;
  if (tuning.congestion == Congestion::BbrBounded) {
    const auto chosen = bounded::bounded_settings(tuning);
    multiple = chosen.bdp_multiple;
    queue_ms = chosen.target_queue_ms;
  } else if (tuning.congestion == Congestion::Forwarder) {
    const auto chosen = bounded::forwarder_settings(tuning);
    multiple = chosen.bdp_multiple;
    floor_mbit_s = to_u64(*chosen.floor_rate * 8 / 1'000'000);
  } else if (tuning.congestion == Congestion::Copa) {
    delta = tuning.copa_delta;
  }
  kLog.info(std::format("quic: congestion controller (TAVREL_CC=cubic reverts to {}'s default, bbr-bounded clamps the "
                        "window to the measured delivery rate, forwarder is the relay's)",
                        kLibraryName),
            {{"congestion", name},
             {"bdp_multiple", multiple},
             {"floor_mbit_s", floor_mbit_s},
             {"target_queue_ms", queue_ms},
             {"copa_delta", delta}});
}

void choose_offload(TransportSettings& transport, const TransportTuning& tuning) {
  if (const auto& value = tuning.offload_not_a_switch) {
    kLog.warn("TAVREL_GSO is neither on nor off, so GSO stays on. 0 turns it off", {{"requested", *value}});
  }
  transport.segmentation_offload = tuning.segmentation_offload;
  if (!transport.segmentation_offload) {
    kLog.info(std::format("quic: GSO is off (TAVREL_GSO=0); {} sends each datagram on its own", kLibraryName));
  }
}

void size_datagram_queues(TransportSettings& transport, const TransportTuning& tuning) {
  transport.datagram_send_buffer = tuning.datagram_send_buffer;
  transport.datagram_receive_buffer = tuning.datagram_receive_buffer;
  const uint64_t send_bytes = tuning.datagram_send_buffer;
  const uint64_t recv_bytes = tuning.datagram_receive_buffer;
  kLog.info(
      "quic: datagram queue bounds (TAVREL_DATAGRAM_SEND_BUFFER on the sender, TAVREL_DATAGRAM_RECV_BUFFER on the "
      "receiver)",
      {{"send_bytes", send_bytes}, {"recv_bytes", recv_bytes}});
  if (!tuning.datagrams) {
    transport.datagram_receive_buffer.reset();
    kLog.warn(
        "TAVREL_DATAGRAMS=0: refusing QUIC datagrams, so video and audio fall back to the reliable stream. "
        "Diagnostic only -- this gives up datagram video's whole point, which is not waiting for a retransmit of a "
        "frame that is already stale.");
  }
}

}  // namespace

std::shared_ptr<const CongestionFactory> congestion_factory(const TransportTuning& tuning) {
  using Library = CongestionFactory::Library;
  switch (tuning.congestion) {
    case Congestion::BbrBounded:
      return bounded::bounded_factory(bounded::bounded_settings(tuning), "bbr-bounded");
    case Congestion::Forwarder:
      return bounded::bounded_factory(bounded::forwarder_settings(tuning), "forwarder");
    case Congestion::Cubic:
      return library_factory(Library::Cubic);
    case Congestion::NewReno:
      return library_factory(Library::Reno);
    case Congestion::Copa:
      return copa_factory(tuning.copa_delta);
    case Congestion::Bbr:
      break;
  }
  return library_factory(Library::Bbr);
}

std::vector<std::string> alpn_list(std::string_view id) {
  if (id == "tavrel-media/1") return {"tavrel-media/1", "vesk-media/1"};
  if (id == "tavrel-relay/1") return {"tavrel-relay/1", "vesk-relay/1"};
  return {std::string(id)};
}

std::string normalize_pin(std::string_view text) {
  std::string pin;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      pin += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return pin;
}

TransportSettings transport_config(const TransportTuning& tuning) {
  TransportSettings transport;
  size_windows(transport, tuning);
  choose_congestion(transport, tuning);
  choose_offload(transport, tuning);
  if (static_cast<uint64_t>(whole_ms(tuning.idle_timeout)) <= kMaxVarint) transport.idle_timeout = tuning.idle_timeout;
  transport.keep_alive = tuning.keep_alive;
  size_datagram_queues(transport, tuning);
  return transport;
}

std::shared_ptr<const TransportSettings> shared_transport_config(const TransportTuning& tuning) {
  return std::make_shared<const TransportSettings>(transport_config(tuning));
}

}  // namespace tavrel::quic

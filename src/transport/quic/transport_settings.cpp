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

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  for (auto candidate : words) {
    if (word == candidate) return true;
  }
  return false;
}

std::optional<uint64_t> read_decimal(std::string_view text) {
  text = trim(text);
  if (text.starts_with('-')) return std::nullopt;
  strip_prefix(text, "+");
  if (text.empty() || text.starts_with('+')) return std::nullopt;
  return parse_number<uint64_t>(text);
}

void size_windows(TransportSettings& transport, const SettingLookup& settings) {
  const uint64_t window = env_usize(settings, "TAVREL_STREAM_RECEIVE_WINDOW", 4'000'000);
  if (window <= kMaxVarint) transport.stream_receive_window = window;
  const uint64_t send = saturating_mul(4, window);
  if (window <= kMaxVarint && send <= kMaxVarint) transport.send_window = send;
  const uint64_t peak_kbps = 80'000;
  const uint64_t worst_case_rtt_ms = 400;
  kLog.debug("quic: flow-control windows sized from the ladder's top rung",
             {{"stream_receive_window", window}, {"peak_kbps", peak_kbps}, {"worst_case_rtt_ms", worst_case_rtt_ms}});
}

void choose_congestion(TransportSettings& transport, const SettingLookup& settings) {
  const auto requested = settings("TAVREL_CC");
  const std::string_view name = parse_cc_name(requested);
  transport.congestion = congestion_factory(name, settings);
  if (is_unknown_cc_name(requested)) {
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
  if (name == "bbr-bounded") {
    const auto chosen = bounded::bounded_settings(settings);
    multiple = chosen.bdp_multiple;
    queue_ms = chosen.target_queue_ms;
  } else if (name == "forwarder") {
    const auto chosen = bounded::forwarder_settings(settings);
    multiple = chosen.bdp_multiple;
    floor_mbit_s = to_u64(*chosen.floor_rate * 8 / 1'000'000);
  } else if (name == "copa") {
    delta = bounded::copa_delta(settings);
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

void choose_offload(TransportSettings& transport, const SettingLookup& settings) {
  const auto value = settings("TAVREL_GSO");
  if (is_not_a_switch(value)) {
    kLog.warn("TAVREL_GSO is neither on nor off, so GSO stays on. 0 turns it off", {{"requested", *value}});
  }
  transport.segmentation_offload = switch_is_on(value);
  if (!transport.segmentation_offload) {
    kLog.info(std::format("quic: GSO is off (TAVREL_GSO=0); {} sends each datagram on its own", kLibraryName));
  }
}

void size_datagram_queues(TransportSettings& transport, const SettingLookup& settings) {
  transport.datagram_send_buffer = env_usize(settings, "TAVREL_DATAGRAM_SEND_BUFFER", 262'144);
  transport.datagram_receive_buffer = env_usize(settings, "TAVREL_DATAGRAM_RECV_BUFFER", 262'144);
  const uint64_t send_bytes = env_usize(settings, "TAVREL_DATAGRAM_SEND_BUFFER", 262'144);
  const uint64_t recv_bytes = env_usize(settings, "TAVREL_DATAGRAM_RECV_BUFFER", 262'144);
  kLog.info(
      "quic: datagram queue bounds (TAVREL_DATAGRAM_SEND_BUFFER on the sender, TAVREL_DATAGRAM_RECV_BUFFER on the "
      "receiver)",
      {{"send_bytes", send_bytes}, {"recv_bytes", recv_bytes}});
  if (settings("TAVREL_DATAGRAMS") == "0") {
    transport.datagram_receive_buffer.reset();
    kLog.warn(
        "TAVREL_DATAGRAMS=0: refusing QUIC datagrams, so video and audio fall back to the reliable stream. "
        "Diagnostic only -- this gives up datagram video's whole point, which is not waiting for a retransmit of a "
        "frame that is already stale.");
  }
}

}  // namespace

uint64_t read_count(const std::optional<std::string>& value, uint64_t fallback) {
  if (!value) return fallback;
  const auto number = read_decimal(*value);
  return number && *number != 0 ? *number : fallback;
}

Duration read_duration_ms(const std::optional<std::string>& value, Duration fallback) {
  const uint64_t ms = read_count(value, 0);
  if (ms == 0) return fallback;
  if (ms > static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Duration::max()).count())) {
    return Duration::max();
  }
  return std::chrono::milliseconds(ms);
}

uint64_t env_usize(const SettingLookup& settings, std::string_view name, uint64_t fallback) {
  return read_count(settings(name), fallback);
}

Duration env_duration_ms(const SettingLookup& settings, std::string_view name, Duration fallback) {
  return read_duration_ms(settings(name), fallback);
}

std::string_view parse_cc_name(const std::optional<std::string>& value) {
  if (!value) return "bbr";
  const std::string lowered = ascii_lower(trim(*value));
  if (is_one_of(lowered, {"reno", "newreno"})) return "newreno";
  if (lowered == "copa") return "copa";
  if (lowered == "cubic") return "cubic";
  if (is_one_of(lowered, {"relay", "forwarder"})) return "forwarder";
  if (is_one_of(lowered, {"bounded", "bbr-bounded"})) return "bbr-bounded";
  return "bbr";
}

bool is_unknown_cc_name(const std::optional<std::string>& value) {
  if (!value || trim(*value).empty()) return false;
  return parse_cc_name(value) == "bbr" && ascii_lower(trim(*value)) != "bbr";
}

std::shared_ptr<const CongestionFactory> congestion_factory(std::string_view name, const SettingLookup& settings) {
  using Library = CongestionFactory::Library;
  if (name == "bbr-bounded") return bounded::bounded_factory(bounded::bounded_settings(settings), "bbr-bounded");
  if (name == "forwarder") return bounded::bounded_factory(bounded::forwarder_settings(settings), "forwarder");
  if (name == "cubic") return library_factory(Library::Cubic);
  if (name == "newreno") return library_factory(Library::Reno);
  if (name == "copa") return copa_factory(bounded::copa_delta(settings));
  return library_factory(Library::Bbr);
}

bool switch_is_on(const std::optional<std::string>& value) {
  if (!value) return true;
  return !is_one_of(ascii_lower(trim(*value)), {"0", "no", "off", "false"});
}

bool is_not_a_switch(const std::optional<std::string>& value) {
  if (!value || trim(*value).empty()) return false;
  return !is_one_of(ascii_lower(trim(*value)), {"0", "1", "on", "no", "off", "yes", "true", "false"});
}

bool gso_enabled(const SettingLookup& settings) { return switch_is_on(settings("TAVREL_GSO")); }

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

TransportSettings transport_config(const SettingLookup& settings) {
  TransportSettings transport;
  size_windows(transport, settings);
  choose_congestion(transport, settings);
  choose_offload(transport, settings);
  const Duration idle = env_duration_ms(settings, "TAVREL_IDLE_TIMEOUT_MS", 15s);
  if (static_cast<uint64_t>(whole_ms(idle)) <= kMaxVarint) transport.idle_timeout = idle;
  transport.keep_alive = env_duration_ms(settings, "TAVREL_KEEPALIVE_MS", 4s);
  size_datagram_queues(transport, settings);
  return transport;
}

std::shared_ptr<const TransportSettings> shared_transport_config(const SettingLookup& settings) {
  return std::make_shared<const TransportSettings>(transport_config(settings));
}

}  // namespace tavrel::quic

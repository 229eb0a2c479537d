#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/time.hpp"
#include "transport/quic/congestion.hpp"
#include "transport/quic/setting_lookup.hpp"

namespace tavrel::quic {

// What every connection of the viewer is made with. A fresh value reads its settings afresh.
struct TransportSettings {
  uint64_t stream_receive_window = 4'000'000;
  uint64_t send_window = 16'000'000;  // bytes sent and not yet acknowledged, on the whole connection
  std::shared_ptr<const CongestionFactory> congestion;
  bool segmentation_offload = true;
  Duration idle_timeout = 15s;  // also bounds the handshake
  Duration keep_alive = 4s;
  uint64_t datagram_send_buffer = 262'144;
  std::optional<uint64_t> datagram_receive_buffer = 262'144;  // none: this side does not take datagrams
  // Packets of exactly this size at most, with path-MTU discovery off; none: discovery from the usual start. A
  // connection inside another one's datagrams pins it, since no probe of its own can tell what the outer path takes.
  std::optional<uint16_t> fixed_mtu;
};

TransportSettings transport_config(const SettingLookup& settings);
std::shared_ptr<const TransportSettings> shared_transport_config(const SettingLookup& settings);

// Readings of one setting's value as found (none when unset).
uint64_t read_count(const std::optional<std::string>& value, uint64_t fallback);  // 0 and nonsense: the fallback
Duration read_duration_ms(const std::optional<std::string>& value, Duration fallback);
uint64_t env_usize(const SettingLookup& settings, std::string_view name, uint64_t fallback);
Duration env_duration_ms(const SettingLookup& settings, std::string_view name, Duration fallback);

std::string_view parse_cc_name(const std::optional<std::string>& value);
bool is_unknown_cc_name(const std::optional<std::string>& value);
std::shared_ptr<const CongestionFactory> congestion_factory(std::string_view canonical_name,
                                                            const SettingLookup& settings);

bool switch_is_on(const std::optional<std::string>& value);
bool is_not_a_switch(const std::optional<std::string>& value);
bool gso_enabled(const SettingLookup& settings);

// The application protocol ids to offer: the requested one, then its older companion where it has one.
std::vector<std::string> alpn_list(std::string_view id);

// AB:cd 12 -> abcd12
std::string normalize_pin(std::string_view text);

inline constexpr uint64_t kMaxVarint = (uint64_t{1} << 62) - 1;

}  // namespace tavrel::quic

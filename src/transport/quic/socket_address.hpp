#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <format>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::quic {

// An IP address and port, free of any socket library. An IPv4 address is held as itself, never IPv4-mapped.
struct SocketAddress {
  enum class Family : uint8_t { V4, V6 };

  Family family = Family::V4;
  std::array<uint8_t, 16> ip{};  // the first 4 bytes for IPv4
  uint16_t port = 0;
  uint32_t flow_info = 0;
  uint32_t scope_id = 0;

  static SocketAddress v4(std::array<uint8_t, 4> octets, uint16_t port);
  static SocketAddress v6(std::array<uint8_t, 16> octets, uint16_t port, uint32_t scope_id = 0);
  static SocketAddress unspecified(Family family) { return family == Family::V4 ? v4({}, 0) : v6({}, 0); }

  // "192.0.2.1:443" or "[2001:db8::1]:443". An IPv4-mapped IPv6 address comes back as IPv4, so that it can be
  // dialled from an IPv4 socket.
  static std::optional<SocketAddress> parse(std::string_view text);

  bool is_v4_mapped() const;
  SocketAddress unmapped() const;  // the IPv4 address inside an IPv4-mapped one; any other as it is

  std::string ip_text() const;
  std::string text() const;

  friend auto operator<=>(const SocketAddress&, const SocketAddress&) = default;
};

}  // namespace tavrel::quic

template <>
struct std::formatter<tavrel::quic::SocketAddress> : std::formatter<std::string> {
  template <class Context>
  auto format(const tavrel::quic::SocketAddress& address, Context& context) const {
    return std::formatter<std::string>::format(address.text(), context);
  }
};

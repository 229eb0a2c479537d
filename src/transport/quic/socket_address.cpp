#include "transport/quic/socket_address.hpp"

#include <asio/ip/address.hpp>

#include <algorithm>
#include <format>

#include "common/base/text.hpp"

namespace tavrel::quic {

SocketAddress SocketAddress::v4(std::array<uint8_t, 4> octets, uint16_t port) {
  SocketAddress address{.family = Family::V4, .port = port};
  std::ranges::copy(octets, address.ip.begin());
  return address;
}

SocketAddress SocketAddress::v6(std::array<uint8_t, 16> octets, uint16_t port, uint32_t scope_id) {
  return {.family = Family::V6, .ip = octets, .port = port, .scope_id = scope_id};
}

bool SocketAddress::is_v4_mapped() const {
  if (family != Family::V6) return false;
  return std::all_of(ip.begin(), ip.begin() + 10, [](uint8_t byte) { return byte == 0; }) && ip[10] == 0xFF &&
         ip[11] == 0xFF;
}

SocketAddress SocketAddress::unmapped() const {
  if (!is_v4_mapped()) return *this;
  return v4({ip[12], ip[13], ip[14], ip[15]}, port);
}

std::optional<SocketAddress> SocketAddress::parse(std::string_view text) {
  std::string_view host;
  std::string_view port_text;
  const bool bracketed = strip_prefix(text, "[");
  if (bracketed) {
    const auto close = text.find("]:");
    if (close == std::string_view::npos) return std::nullopt;
    host = text.substr(0, close);
    port_text = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = text.substr(0, colon);
    port_text = text.substr(colon + 1);
  }
  if (port_text.empty() || port_text.starts_with('+') || port_text.starts_with('-')) return std::nullopt;
  const auto port = parse_number<uint16_t>(port_text);
  asio::error_code error;
  const auto ip = asio::ip::make_address(std::string(host), error);
  if (!port || error || ip.is_v6() != bracketed) return std::nullopt;
  if (ip.is_v4()) return v4(ip.to_v4().to_bytes(), *port);
  return v6(ip.to_v6().to_bytes(), *port, ip.to_v6().scope_id()).unmapped();
}

std::string SocketAddress::ip_text() const {
  if (family == Family::V4) return asio::ip::address_v4({ip[0], ip[1], ip[2], ip[3]}).to_string();
  return asio::ip::address_v6(ip, scope_id).to_string();
}

std::string SocketAddress::text() const {
  return family == Family::V4 ? std::format("{}:{}", ip_text(), port) : std::format("[{}]:{}", ip_text(), port);
}

}  // namespace tavrel::quic

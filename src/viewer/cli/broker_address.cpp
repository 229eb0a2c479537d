#include "viewer/cli/broker_address.hpp"

#include <asio/ip/address.hpp>

#include <format>

#include "common/base/text.hpp"
#include "viewer/cli/redaction.hpp"

namespace tavrel::cli {
namespace {

constexpr std::string_view kExpected =
    "expected an IP address and a port, such as 127.0.0.1:4433 or [::1]:4433 (names are not looked up)";

}  // namespace

std::expected<BrokerAddress, std::string> parse_broker_address(std::string_view text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::unexpected(std::string(kExpected));
  std::string_view host = text.substr(0, colon);
  const auto port = parse_number<uint16_t>(text.substr(colon + 1));
  if (!port || text.substr(colon + 1).starts_with('+'))
    return std::unexpected("invalid port: " + std::string(kExpected));
  const bool bracketed = strip_prefix(host, "[") && strip_suffix(host, "]");
  std::error_code failure;
  const asio::ip::address address = asio::ip::make_address(std::string(host), failure);
  if (failure || address.is_v6() != bracketed || host.contains('%')) {
    return std::unexpected("invalid IP address: " + std::string(kExpected));
  }
  return BrokerAddress{address.to_string(), *port, address.is_v6()};
}

Error bad_broker_address(std::string_view text, std::string_view reason) {
  const std::string shown = looks_like_link(text) ? std::string(kHiddenLink) : escape_controls(text);
  return Error(std::format("bad broker address {}: {}", shown, reason));
}

}  // namespace tavrel::cli

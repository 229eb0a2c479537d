#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/base/error.hpp"

namespace tavrel::cli {

// A development broker's socket address, as numbers: no name is looked up.
struct BrokerAddress {
  std::string ip;  // as the address is written, without brackets
  uint16_t port;
  bool v6;

  bool operator==(const BrokerAddress&) const = default;
};

// "192.0.2.7:4433" or "[2001:db8::7]:4433"; the failure is the reason.
std::expected<BrokerAddress, std::string> parse_broker_address(std::string_view text);

// "bad broker address {}: {}"
Error bad_broker_address(std::string_view text, std::string_view reason);

}  // namespace tavrel::cli

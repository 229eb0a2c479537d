#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/crypto/client_identity.hpp"
#include "common/ticket/signed_ticket.hpp"

namespace tavrel::ticket {

// The first word of a client identity line.
inline constexpr std::string_view kIdentityTag = "tavrel-identity/1";

// "tavrel-identity/1 <certificate DER in hex> <PKCS#8 key DER in hex>", the parts apart by any white space.
// Neither DER value is looked into here. A line that does not read gives nothing, and says nothing.
std::optional<crypto::ClientIdentity> parse_identity_line(std::string_view line);

// What the desktop program writes on a viewer's standard input: a ticket and, perhaps, identity lines.
struct HandedOver {
  std::string ticket;                              // the other lines, trimmed; a link or an envelope's JSON
  std::optional<crypto::ClientIdentity> identity;  // of the last identity line, if that one reads
};

HandedOver split_handed_over(std::string_view input);

}  // namespace tavrel::ticket

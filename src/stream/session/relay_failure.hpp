#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/base/error.hpp"
#include "common/crypto/client_identity.hpp"

// What session set-up makes of a relay that would not take this session, and the identity that a ticket may bind
// this computer's relay connections to.
namespace tavrel::session {

// This computer's network changed after the session was granted: the grant is bound to the old address.
struct NetworkChanged {
  enum class Variant : uint8_t { RelayRefused = 0, LocalAddress = 1 };
  Variant variant;
};

inline constexpr std::string_view kNetworkChangedText =
    "this computer's network changed since the session was granted, so this ticket can no longer be used. Reconnect "
    "from the portal.";

Error network_changed(NetworkChanged::Variant variant);
bool is_network_changed(const Error& error);

// Says that the session presents the ticket's identity to its relays, and which one.
void log_key_bound_grant(const crypto::ClientIdentity& identity);

// The relay client's failure as the session task judges it: a refused address is a NetworkChanged, a rejection
// keeps its kind under "relay connect failed", and anything else becomes one text.
Error relay_connect_error(Error error);

// The person's text for a relay that no longer knows this session, found beneath any context; none otherwise.
std::optional<std::string> relay_session_gone_text(const Error& error);

// " This computer does not trust ..." advice, appended when a certificate chain ended at an unknown issuer.
std::string with_trust_advice(std::string text);

}  // namespace tavrel::session

#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "transport/quic/socket_address.hpp"

// The few STUN messages that NAT traversal speaks on UDP, in the message layout of RFC 8489: binding requests and
// their success answers, each authenticated with MESSAGE-INTEGRITY-SHA256 under a key that both ends hold, and
// closed by a FINGERPRINT. Pure functions; any thread may call them.
namespace tavrel::nat {

using TransactionId = std::array<uint8_t, 12>;

struct BindingRequest {
  TransactionId transaction{};

  bool operator==(const BindingRequest&) const = default;
};

// The address from which the answering end saw the request come. A read IPv6 address has no flow info or scope.
struct BindingSuccess {
  quic::SocketAddress mapped;
  TransactionId transaction{};

  bool operator==(const BindingSuccess&) const = default;
};

using StunMessage = std::variant<BindingRequest, BindingSuccess>;

// Why a datagram is not a message of ours. Some kinds name the attribute or message type that was at fault.
struct StunError {
  enum class Kind {
    TooShort,
    NotStun,
    BadCookie,
    LengthMismatch,
    UnsupportedMethod,  // well formed and authentic, but neither a binding request nor its success answer
    MissingAttribute,
    MalformedAttribute,
    BadIntegrity,
    BadFingerprint,
    AttributeAfterIntegrity,
    Last = AttributeAfterIntegrity,
  };

  Kind kind;
  uint16_t number = 0;  // the attribute's type, or the message type for UnsupportedMethod

  bool operator==(const StunError&) const = default;
};

// "BadCookie", or with the number: "MissingAttribute(28)".
std::string error_text(const StunError& error);

// A message that passes the writer's and the reader's checks is at most this long, whatever the username.
inline constexpr size_t kMaxStunMessage = 20 + 0xFFFC;

// Twelve bytes from the system's secure source; the process stops when there is none.
TransactionId random_transaction_id();

// HMAC-SHA-256 under the key, the value of MESSAGE-INTEGRITY-SHA256.
std::array<uint8_t, 32> integrity(ByteView key, ByteView bytes);

struct StunExtras {
  std::optional<std::string> username;  // USERNAME, as given
  bool marker = false;                  // the empty attribute 0xC0B1
};

// The message's bytes: XOR-MAPPED-ADDRESS for an answer, USERNAME and the marker when asked, then the integrity
// attribute under `key` and the fingerprint. Refuses only a username too long for the length field.
Result<Bytes> encode(const StunMessage& message, const StunExtras& extras, ByteView key);

// The message, when the datagram is one of ours and its integrity holds under `key`. Nothing is allocated beyond
// the datagram's own size.
std::expected<StunMessage, StunError> decode(ByteView datagram, ByteView key);

}  // namespace tavrel::nat

#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "common/base/ms_stamp.hpp"
#include "common/crypto/path_check.hpp"
#include "common/crypto/trust_roots.hpp"
#include "common/ticket/descriptor.hpp"
#include "common/ticket/signed_ticket.hpp"

// Proving that a deployment this computer trusts issued a ticket, that nobody changed it since, and that it has
// not run out.
namespace tavrel::ticket {

// Which way clipboard text may travel. As a number, bit 0 allows host to viewer and bit 1 viewer to host.
enum class ClipboardDirection : uint8_t { None = 0, HostToClient = 1, ClientToHost = 2, Both = 3, Last = Both };
json::Names<ClipboardDirection> json_names(ClipboardDirection);

struct VerifiedTicket {
  VeskDescriptor descriptor;
  std::optional<ClipboardDirection> clipboard;
  std::optional<std::string> issuer;
};

// Why a ticket is refused. The text() is what the person sees.
struct TicketCheckError {
  enum class Kind { Algorithm, Damaged, NoTrust, Untrusted, NotForTickets, BadSignature, Expired };
  Kind kind;
  std::string detail;         // the alg of Algorithm, the part of Damaged, the reason of NoTrust and Untrusted
  UnixMs expires_at_unix_ms;  // of Expired
  UnixMs now_unix_ms;         // of Expired

  std::string text() const;
  // As an error value that callers can still recognise with find<TicketCheckError>().
  operator Error() const;  // NOLINT(google-explicit-constructor): lets TRY pass it up as it is
  bool operator==(const TicketCheckError&) const = default;
};

template <class T>
using TicketCheck = std::expected<T, TicketCheckError>;

// Against what this process trusts, at the system clock's time. The roots are loaded anew at every call.
TicketCheck<VerifiedTicket> verify_ticket(const crypto::TrustRoots& roots, const SignedTicket& ticket);

// Against the certificates of one PEM text, at the system clock's time: to tell which trusted root signed it.
TicketCheck<VeskDescriptor> verify_ticket_with_pem(const SignedTicket& ticket, std::string_view pem);

// Against root certificates as DER, at a given time. Of several faults, only the first is reported.
TicketCheck<VerifiedTicket> verify_signed_ticket(const SignedTicket& ticket, std::span<const Bytes> roots,
                                                 int64_t now_unix_seconds);

// What the issuer signs: the signing label, then the payload.
Bytes ticket_signing_input(ByteView payload);

struct TicketExtras {
  std::optional<ClipboardDirection> clipboard;
  std::optional<std::string> issuer;
};

// The payload's "clipboard" and "issuer" members. Never fails: what cannot be read is left out.
TicketExtras read_ticket_extras(ByteView payload);

// A failure of the signing certificate's path as the person hears of it.
TicketCheckError map_chain_error(const crypto::PathFailure& failure);

}  // namespace tavrel::ticket

template <>
struct std::formatter<tavrel::ticket::TicketCheckError> : std::formatter<std::string> {
  auto format(const tavrel::ticket::TicketCheckError& error, std::format_context& context) const {
    return std::formatter<std::string>::format(error.text(), context);
  }
};

#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "common/base/json.hpp"

// A ticket as it reaches this computer: a link, a ticket file's content, or the same text on standard input.
namespace tavrel::ticket {

// The signed envelope, as the portal builds it. Nothing in it is decoded or checked yet.
struct SignedTicket {
  uint8_t v = 0;
  std::string payload;  // the descriptor's JSON in unpadded base64url
  std::string alg;
  std::string sig;                 // unpadded base64url
  std::vector<std::string> chain;  // standard base64 DER, the signing certificate first

  static json::Record<SignedTicket> json_record();
};

// Why a text is no usable ticket. The text() is what the person sees; nothing else is kept of the cause.
struct TicketFormatError {
  enum class Kind { DamagedLink, Unsigned, NewerVersion, NotATicket };
  Kind kind;
  uint8_t version = 0;  // of NewerVersion

  std::string text() const;
  // As an error value that callers can still recognise with find<TicketFormatError>().
  operator Error() const;  // NOLINT(google-explicit-constructor): lets TRY pass it up as it is
  bool operator==(const TicketFormatError&) const = default;
};

template <class T>
using TicketFormat = std::expected<T, TicketFormatError>;

// The text after "<scheme>://", when the text begins so; the scheme (given in lower case) matches in any case.
std::optional<std::string_view> strip_scheme(std::string_view text, std::string_view scheme);

// Whether the text begins "tavrel://" or "vesk://", in any case. Says nothing of the rest.
bool is_ticket_link(std::string_view text);

// "tavrel://connect/" and the envelope's JSON in unpadded base64url, with perhaps one "/" after it.
TicketFormat<SignedTicket> parse_ticket_link(std::string_view link);

// A ticket file's content, exactly as read: the envelope's JSON.
TicketFormat<SignedTicket> parse_ticket_bytes(ByteView bytes);

// Either of the two, as is_ticket_link decides.
TicketFormat<SignedTicket> parse_ticket_text(std::string_view text);

// The JSON reader alone: the envelope as an object or as the array of its five fields.
Result<SignedTicket> read_signed_ticket(ByteView bytes);

}  // namespace tavrel::ticket

template <>
struct std::formatter<tavrel::ticket::TicketFormatError> : std::formatter<std::string> {
  auto format(const tavrel::ticket::TicketFormatError& error, std::format_context& context) const {
    return std::formatter<std::string>::format(error.text(), context);
  }
};

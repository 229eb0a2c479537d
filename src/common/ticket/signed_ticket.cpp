#include "common/ticket/signed_ticket.hpp"

#include "common/base/encoding.hpp"
#include "common/base/text.hpp"
#include "common/ticket/descriptor.hpp"

namespace tavrel::ticket {
namespace {

using Kind = TicketFormatError::Kind;

constexpr std::string_view kSeparator = "://";
constexpr std::string_view kConnect = "connect/";

TicketFormatError format_error(Kind kind) { return {kind}; }

}  // namespace

json::Record<SignedTicket> SignedTicket::json_record() {
  return {"struct SignedTicket",
          {json::required("v", &SignedTicket::v), json::required("payload", &SignedTicket::payload),
           json::required("alg", &SignedTicket::alg), json::required("sig", &SignedTicket::sig),
           json::required("chain", &SignedTicket::chain)}};
}

std::string TicketFormatError::text() const {
  switch (kind) {
    case Kind::DamagedLink:
      return "That ticket link is damaged, often from being cut short when copied. Connect again from the portal.";
    case Kind::Unsigned:
      return "That ticket is not signed, so it cannot be trusted. Connect again from the portal; if this keeps "
             "happening, the portal predates signed tickets and needs updating.";
    case Kind::NewerVersion:
      return std::format(
          "That ticket is in a newer format (version {}) than this copy of Tavrel understands. Update Tavrel.",
          version);
    case Kind::NotATicket:
      break;
  }
  return "That is not a Tavrel ticket.";
}

TicketFormatError::operator Error() const { return Error(*this, text()); }

std::optional<std::string_view> strip_scheme(std::string_view text, std::string_view scheme) {
  const size_t separator = text.find(kSeparator);
  if (separator == std::string_view::npos || !equals_ignoring_case(text.substr(0, separator), scheme)) {
    return std::nullopt;
  }
  return text.substr(separator + kSeparator.size());
}

bool is_ticket_link(std::string_view text) { return strip_scheme(text, "tavrel") || strip_scheme(text, "vesk"); }

// No trimming, percent-decoding, query or fragment: the text is the link and nothing else.
TicketFormat<SignedTicket> parse_ticket_link(std::string_view link) {
  auto rest = strip_scheme(link, "tavrel");
  if (!rest) rest = strip_scheme(link, "vesk");
  if (!rest || !strip_prefix(*rest, kConnect)) return std::unexpected(format_error(Kind::NotATicket));
  std::string_view data = *rest;
  if (!data.empty()) strip_suffix(data, "/");
  const auto envelope = from_base64url(data);
  if (!envelope) return std::unexpected(format_error(Kind::DamagedLink));
  return parse_ticket_bytes(*envelope);
}

// What the JSON reader says is dropped: the person can do nothing with it, and it may quote the ticket.
TicketFormat<SignedTicket> parse_ticket_bytes(ByteView bytes) {
  auto ticket = read_signed_ticket(bytes);
  if (!ticket) {
    if (read_descriptor(bytes)) return std::unexpected(format_error(Kind::Unsigned));
    return std::unexpected(format_error(Kind::NotATicket));
  }
  if (ticket->v == 0) return std::unexpected(format_error(Kind::NotATicket));
  if (ticket->v >= 2) return std::unexpected(TicketFormatError{Kind::NewerVersion, ticket->v});
  return *std::move(ticket);
}

TicketFormat<SignedTicket> parse_ticket_text(std::string_view text) {
  return is_ticket_link(text) ? parse_ticket_link(text) : parse_ticket_bytes(bytes_of(text));
}

Result<SignedTicket> read_signed_ticket(ByteView bytes) { return json::parse<SignedTicket>(text_of(bytes)); }

}  // namespace tavrel::ticket

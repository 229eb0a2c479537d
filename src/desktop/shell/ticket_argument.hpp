#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "common/base/bytes.hpp"
#include "common/settings/settings.hpp"
#include "common/settings/trust_list.hpp"
#include "common/ticket/descriptor.hpp"
#include "common/ticket/signed_ticket.hpp"
#include "desktop/trust/trust_list_writer.hpp"

// Tickets as they come from outside: a file path or a link, typed, dropped, pasted or handed over by another launch.
// Nothing here checks a signature; the viewer does, and the trust check only tells who issued the ticket.
namespace tavrel::shell {

// The viewer reads at most this much of its input, so a larger file cannot be a ticket it would open.
inline constexpr size_t kLargestTicket = 1024 * 1024;

struct OpenedTicket {
  Bytes source;  // what the viewer is handed: the link's text, or the file's content
  ticket::SignedTicket ticket;
  ticket::VeskDescriptor descriptor;
};

struct TicketError {
  struct NoTicket {};
  struct DamagedLink {};
  struct Unreadable {
    std::string path;
    std::string error;
  };
  struct NotATicket {
    std::string path;
  };
  struct Unsigned {};
  struct NewerFormat {
    uint8_t version = 0;
  };
  struct NotTicketLink {};

  std::variant<NoTicket, DamagedLink, Unreadable, NotATicket, Unsigned, NewerFormat, NotTicketLink> why;

  std::string text() const;  // what the person is shown
};

using TicketRead = std::expected<OpenedTicket, TicketError>;

// Surrounding blanks, then one pair of matching double or single quotes, then blanks again.
std::string unquote(std::string_view text);

// The launch's ticket: its first argument, unless that is the installer's "--after-update" mark, which is no ticket.
std::optional<std::string> ticket_from_arguments(const std::vector<std::string>& arguments);

// A file path or a ticket link.
TicketRead read_ticket_argument(std::string_view text);
// What the portal answered, which must be a ticket link.
TicketRead read_ticket_link(std::string_view text);
// A text that ticket::is_ticket_link accepted.
TicketRead open_ticket_link(std::string_view link);

// The name to show for the ticket's desktop.
std::string ticket_label(const ticket::VeskDescriptor& descriptor);

// The start of a saved entry for the ticket's desktop; the caller fills in the rest.
settings::Connection connection_from_ticket(const ticket::VeskDescriptor& descriptor);

// Whether the ticket comes from a portal the person is signed in to: which trusted roots sign it, the portals they
// serve and the issuer it names, against the portals of the signed-in logins.
trust::PortalVerdict check_ticket_roots(const OpenedTicket& opened,
                                        const std::vector<settings::trust::TrustEntry>& entries,
                                        std::vector<std::string> signed_in_portals);

}  // namespace tavrel::shell

template <>
struct std::formatter<tavrel::shell::TicketError> : std::formatter<std::string> {
  auto format(const tavrel::shell::TicketError& error, std::format_context& context) const {
    return std::formatter<std::string>::format(error.text(), context);
  }
};

#include "desktop/shell/ticket_argument.hpp"

#include "common/base/encoding.hpp"
#include "common/base/file.hpp"
#include "common/base/overloaded.hpp"
#include "common/base/text.hpp"
#include "common/ticket/verification.hpp"

namespace tavrel::shell {
namespace {

using Kind = ticket::TicketFormatError::Kind;

// Unsigned and newer tickets have texts of their own; `otherwise` stands for the rest.
TicketError format_error(const ticket::TicketFormatError& error, TicketError otherwise) {
  switch (error.kind) {
    case Kind::Unsigned:
      return {TicketError::Unsigned{}};
    case Kind::NewerVersion:
      return {TicketError::NewerFormat{error.version}};
    default:
      return otherwise;
  }
}

// The payload read as a descriptor, signed or not.
std::optional<ticket::VeskDescriptor> descriptor_of(const ticket::SignedTicket& envelope) {
  const auto payload = from_base64url(envelope.payload);
  if (!payload) return std::nullopt;
  auto descriptor = ticket::read_descriptor(*payload);
  if (!descriptor) return std::nullopt;
  return *std::move(descriptor);
}

TicketRead read_ticket_file(const std::string& path) {
  const TicketError not_a_ticket{TicketError::NotATicket{path}};
  auto bytes = read_file(to_path(path), kLargestTicket + 1);
  if (!bytes) return std::unexpected(TicketError{TicketError::Unreadable{path, bytes.error().message()}});
  if (bytes->size() > kLargestTicket) return std::unexpected(not_a_ticket);

  auto envelope = ticket::parse_ticket_bytes(*bytes);
  if (!envelope) return std::unexpected(format_error(envelope.error(), not_a_ticket));
  auto descriptor = descriptor_of(*envelope);
  if (!descriptor) return std::unexpected(not_a_ticket);
  return OpenedTicket{*std::move(bytes), *std::move(envelope), *std::move(descriptor)};
}

}  // namespace

std::string TicketError::text() const {
  return std::visit(
      Overloaded{
          [](const NoTicket&) -> std::string { return "Give the path to a ticket file, or paste a tavrel:// link."; },
          [](const DamagedLink&) -> std::string {
            return "That ticket link is damaged, often from being cut short when copied. Copy it again, or download "
                   "the ticket file.";
          },
          [](const Unreadable& it) { return std::format("Could not read {}: {}", it.path, it.error); },
          [](const NotATicket& it) {
            return std::format("{} is not a ticket. A ticket is the .tavrel or .vesk file the portal downloads.",
                               it.path);
          },
          [](const Unsigned&) -> std::string {
            return "That ticket is not signed, so Tavrel will not open it. Connect again from the portal; if this "
                   "keeps happening, the portal needs updating.";
          },
          [](const NewerFormat& it) {
            return std::format(
                "That ticket is in a newer format (version {}) than this copy of Tavrel understands. Update Tavrel.",
                it.version);
          },
          [](const NotTicketLink&) -> std::string {
            return "The portal answered with something that is not a ticket link, so Tavrel did not open it.";
          },
      },
      why);
}

std::string unquote(std::string_view text) {
  text = trim(text);
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    text = trim(text.substr(1, text.size() - 2));
  }
  return std::string(text);
}

std::optional<std::string> ticket_from_arguments(const std::vector<std::string>& arguments) {
  if (arguments.empty() || arguments.front() == "--after-update") return std::nullopt;
  return arguments.front();
}

TicketRead read_ticket_argument(std::string_view text) {
  const std::string bare = unquote(text);
  if (bare.empty()) return std::unexpected(TicketError{TicketError::NoTicket{}});
  if (ticket::is_ticket_link(bare)) return open_ticket_link(bare);
  return read_ticket_file(bare);
}

TicketRead read_ticket_link(std::string_view text) {
  const std::string bare = unquote(text);
  if (!ticket::is_ticket_link(bare)) return std::unexpected(TicketError{TicketError::NotTicketLink{}});
  return open_ticket_link(bare);
}

TicketRead open_ticket_link(std::string_view link) {
  const TicketError damaged{TicketError::DamagedLink{}};
  auto envelope = ticket::parse_ticket_link(link);
  if (!envelope) return std::unexpected(format_error(envelope.error(), damaged));
  auto descriptor = descriptor_of(*envelope);
  if (!descriptor) return std::unexpected(damaged);
  return OpenedTicket{to_bytes(bytes_of(link)), *std::move(envelope), *std::move(descriptor)};
}

std::string ticket_label(const ticket::VeskDescriptor& descriptor) {
  if (descriptor.desktop_name) {
    const std::string_view name = trim(*descriptor.desktop_name);
    if (!name.empty()) return std::string(name);
  }
  return descriptor.desktop;
}

settings::Connection connection_from_ticket(const ticket::VeskDescriptor& descriptor) {
  return {.name = ticket_label(descriptor), .desktop = descriptor.desktop, .host_id = descriptor.host};
}

trust::PortalVerdict check_ticket_roots(const OpenedTicket& opened,
                                        const std::vector<settings::trust::TrustEntry>& entries,
                                        std::vector<std::string> signed_in_portals) {
  std::vector<std::string> portals;
  bool signed_by_any = false;
  for (const auto& entry : entries) {
    if (!ticket::verify_ticket_with_pem(opened.ticket, entry.pem)) continue;
    signed_by_any = true;
    portals.insert(portals.end(), entry.portals.begin(), entry.portals.end());
  }
  std::ranges::sort(portals);
  portals.erase(std::ranges::unique(portals).begin(), portals.end());
  // The issuer counts only from a ticket that a trusted root signed.
  std::optional<std::string> issuer;
  if (signed_by_any) {
    if (const auto payload = from_base64url(opened.ticket.payload))
      issuer = ticket::read_ticket_extras(*payload).issuer;
  }
  return trust::match_portals(std::move(portals), issuer, std::move(signed_in_portals));
}

}  // namespace tavrel::shell

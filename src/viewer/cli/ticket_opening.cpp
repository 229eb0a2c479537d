#include "viewer/cli/ticket_opening.hpp"

#include <algorithm>

#include "common/base/file.hpp"
#include "common/base/log.hpp"
#include "common/base/process.hpp"
#include "common/base/text.hpp"
#include "common/base/time.hpp"
#include "common/ticket/identity_line.hpp"
#include "common/ticket/verification.hpp"
#include "stream/session/relay_failure.hpp"
#include "viewer/cli/redaction.hpp"
#include "viewer/window/session_window.hpp"

namespace tavrel::cli {
namespace {

constexpr log::Target kLog{"tavrel_client"};

// A ticket and the identity that the desktop program may have made for its session.
struct Opened {
  ticket::SignedTicket ticket;
  std::optional<crypto::ClientIdentity> identity;
};

Result<Opened> read_handed_over() {
  const std::string text = TRY(handed_over_text(read_stdin(kLargestTicket + 1)));
  ticket::HandedOver handed = ticket::split_handed_over(text);
  // An empty ticket text (only an identity line came) is no ticket: the envelope reader says so.
  return Opened{TRY(ticket::parse_ticket_text(handed.ticket)), std::move(handed.identity)};
}

Result<Opened> read_ticket(std::string_view argument) {
  if (argument == "-") return read_handed_over();
  if (ticket::is_ticket_link(argument)) return Opened{TRY(ticket::parse_ticket_link(argument))};
  // A link whose slashes were lost is damaged, and is not shown whole in the error that a path would give.
  if (looks_like_link(argument)) return fail(ticket::TicketFormatError{ticket::TicketFormatError::Kind::DamagedLink});
  return Opened{TRY(read_ticket_file(argument))};
}

void log_signers(const ticket::SignedTicket& ticket, const std::optional<std::string>& issuer) {
  const auto signers = ticket_signers(ticket, settings::trust::load_trust_list());
  if (signers.empty()) {
    kLog.info("ticket: signed by a root outside Tavrel's trust list (TAVREL_TLS_ROOTS)", {{"issuer", issuer}});
    return;
  }
  std::vector<std::string> portals;
  for (const auto& signer : signers) portals.insert(portals.end(), signer.portals.begin(), signer.portals.end());
  std::ranges::sort(portals);
  portals.erase(std::ranges::unique(portals).begin(), portals.end());
  kLog.info("ticket: signed by the root Tavrel trusts for these portals", {{"portals", portals}, {"issuer", issuer}});
}

void log_descriptor(const ticket::VeskDescriptor& descriptor) {
  const UnixMs now = now_unix_ms();
  const bool already_expired = UnixMs(descriptor.expires_at_unix_ms) < now;
  kLog.info("parsed descriptor", {{"session", descriptor.session},
                                  {"host", descriptor.host},
                                  {"via_relay", descriptor.via_relay},
                                  {"relay_endpoint", descriptor.relay_endpoint},
                                  {"expires_at_unix_ms", descriptor.expires_at_unix_ms},
                                  {"now_unix_ms", now.ms()},
                                  {"already_expired", already_expired}});
}

Result<> run_session_from_ticket(const window::ViewerProcess& process, const ticket::VerifiedTicket& verified,
                                 std::optional<crypto::ClientIdentity> identity) {
  const ticket::VeskDescriptor& descriptor = verified.descriptor;
  return window::run_session_window(process, {.source = session::TicketSource{.grant = grant_from_ticket(descriptor),
                                                                              .identity = std::move(identity)},
                                              .display_name = descriptor.desktop_name,
                                              .clipboard_ticket = verified.clipboard});
}

}  // namespace

Result<std::string> handed_over_text(Result<std::string> read) {
  constexpr std::string_view kReading = "reading the ticket from standard input";
  if (!read) return fail(std::move(read).error().context(std::string(kReading)));
  if (read->size() > kLargestTicket) return fail("what arrived on standard input is too large to be a ticket");
  if (!is_utf8(*read)) return fail(Error("stream did not contain valid UTF-8").context(std::string(kReading)));
  if (trim(*read).empty()) return fail("no ticket arrived on standard input: `open -` reads one from there");
  return std::string(trim(*read));
}

Result<ticket::SignedTicket> read_ticket_file(std::string_view path) {
  const Bytes content =
      TRY(read_file(to_path(path), kLargestTicket + 1), std::format("read {}", escape_controls(path)));
  if (content.size() > kLargestTicket)
    return fail(ticket::TicketFormatError{ticket::TicketFormatError::Kind::NotATicket});
  return TRY(ticket::parse_ticket_bytes(content));
}

std::vector<settings::trust::TrustEntry> ticket_signers(const ticket::SignedTicket& ticket,
                                                        const std::vector<settings::trust::TrustEntry>& entries) {
  std::vector<settings::trust::TrustEntry> signers;
  for (const auto& entry : entries) {
    if (ticket::verify_ticket_with_pem(ticket, entry.pem)) signers.push_back(entry);
  }
  return signers;
}

broker::SessionGrant grant_from_ticket(const ticket::VeskDescriptor& descriptor) {
  return {.session = descriptor.session,
          .host = descriptor.host,
          .desktop = descriptor.desktop,
          .expires_at_unix_ms = descriptor.expires_at_unix_ms,
          .handoff = broker::NativeHandoff{.media_token = descriptor.media_token,
                                           .relay_endpoint = descriptor.relay_endpoint,
                                           .via_relay = descriptor.via_relay,
                                           .host_cert_sha256 = descriptor.host_cert_sha256,
                                           .p2p = descriptor.p2p,
                                           .p2p_local = descriptor.p2p_local,
                                           .relay_family = descriptor.relay_family,
                                           .relay_tunnel = descriptor.relay_tunnel}};
}

Result<> open_ticket(std::string_view argument, const window::ViewerProcess& process) {
  Opened opened = TRY(read_ticket(argument));
  const ticket::VerifiedTicket verified = TRY(ticket::verify_ticket(*process.roots, opened.ticket));
  log_signers(opened.ticket, verified.issuer);
  log_descriptor(verified.descriptor);
  // Every relay connection of the session presents the identity that the ticket is bound to.
  if (opened.identity) session::log_key_bound_grant(*opened.identity);
  Result<> session = run_session_from_ticket(process, verified, std::move(opened.identity));
  const std::string result = session ? "success" : session.error().chain();
  kLog.info("run_session_from_ticket returned", {{"result", result}});
  return session;
}

}  // namespace tavrel::cli

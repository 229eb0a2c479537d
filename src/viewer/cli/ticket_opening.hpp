#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.hpp"
#include "common/crypto/trust_roots.hpp"
#include "common/settings/trust_list.hpp"
#include "common/ticket/descriptor.hpp"
#include "common/ticket/signed_ticket.hpp"
#include "transport/broker/control_messages.hpp"
#include "viewer/window/session_window.hpp"

// A session from a signed one-time ticket: a file, a link, or what the desktop program wrote on standard input.
namespace tavrel::cli {

inline constexpr size_t kLargestTicket = 1'048'576;  // bytes of a ticket file, or of standard input

// The grant that a ticket's descriptor carries, as a broker would have given it.
broker::SessionGrant grant_from_ticket(const ticket::VeskDescriptor& descriptor);

// Reads and verifies the ticket, and runs the session it grants until its window closes.
Result<> open_ticket(std::string_view argument, const window::ViewerProcess& process);

// The entries whose own root verifies the ticket, in list order.
std::vector<settings::trust::TrustEntry> ticket_signers(const ticket::SignedTicket& ticket,
                                                        const std::vector<settings::trust::TrustEntry>& entries);

// A ticket file's envelope. More than the limit is no ticket, and is not read beyond it.
Result<ticket::SignedTicket> read_ticket_file(std::string_view path);

// Standard input as the ticket's text: whole, within the limit, UTF-8 and not blank.
Result<std::string> handed_over_text(Result<std::string> read);

}  // namespace tavrel::cli

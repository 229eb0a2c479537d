#pragma once

#include <string>
#include <variant>

#include "desktop/shell/ticket_argument.hpp"

// What becomes of a ticket that came from outside the window: a later launch, the command line, a dropped file or
// the ticket box. Any web page can hand the program a link, so only a ticket of a portal the person is signed in to
// opens by itself; one of another portal waits for the person's yes, and one whose issuer contradicts its signer is
// refused. Plain; the window's thread.
namespace tavrel::app {

struct OutsideDecision {
  struct Open {};
  // The question to put to the person before opening.
  struct Ask {
    std::string question;
  };
  struct Refuse {
    std::string text;
  };

  std::variant<Open, Ask, Refuse> what;
};

OutsideDecision decide_outside_ticket(const shell::OpenedTicket& ticket, const trust::PortalVerdict& verdict);
// The note for a ticket whose question a newer ticket's question took the place of.
std::string replaced_question_text(const shell::OpenedTicket& older);

}  // namespace tavrel::app

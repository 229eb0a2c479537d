#include "desktop/app/outside_ticket.hpp"

#include <format>

#include "common/base/overloaded.hpp"
#include "common/base/text.hpp"
#include "desktop/app/login_texts.hpp"

namespace tavrel::app {
namespace {

std::string portal_list(const std::vector<std::string>& portals) {
  std::vector<std::string> shown;
  shown.reserve(portals.size());
  for (const std::string& portal : portals) shown.emplace_back(without_https(portal));
  return join(shown, ", ");
}

}  // namespace

OutsideDecision decide_outside_ticket(const shell::OpenedTicket& ticket, const trust::PortalVerdict& verdict) {
  const std::string name = shell::ticket_label(ticket.descriptor);
  return std::visit(
      Overloaded{
          [](const trust::SignedIn&) { return OutsideDecision{OutsideDecision::Open{}}; },
          [&](const trust::NotSignedIn& not_signed_in) {
            const std::string from = not_signed_in.portals.empty()
                                         ? std::string("a deployment you are not signed in to")
                                         : portal_list(not_signed_in.portals);
            return OutsideDecision{OutsideDecision::Ask{
                std::format("This ticket for {} comes from {}, and you are not signed in there. Open it only if you "
                            "asked for it.",
                            name, from)}};
          },
          [&](const trust::Mismatch& mismatch) {
            return OutsideDecision{OutsideDecision::Refuse{std::format(
                "This ticket for {} was not opened: it says it comes from {}, but it is signed for {}.", name,
                without_https(mismatch.issuer),
                mismatch.portals.empty() ? std::string("no portal you trust") : portal_list(mismatch.portals))}};
          },
      },
      verdict);
}

std::string replaced_question_text(const shell::OpenedTicket& older) {
  return std::format("The ticket for {} was not opened: another ticket came before you answered.",
                     shell::ticket_label(older.descriptor));
}

}  // namespace tavrel::app

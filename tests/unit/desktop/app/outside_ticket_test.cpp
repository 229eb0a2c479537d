#include <gmock/gmock.h>

#include "desktop/app/outside_ticket.hpp"

namespace tavrel::app {
namespace {

shell::OpenedTicket ticket_for(std::string name) {
  shell::OpenedTicket opened;
  opened.descriptor.host = "host-1";
  opened.descriptor.desktop = "d-1";
  opened.descriptor.desktop_name = std::move(name);
  return opened;
}

TEST(OutsideTicket, OnlyASignedInPortalsTicketOpensByItself) {
  const auto ticket = ticket_for("Build");
  EXPECT_TRUE(std::holds_alternative<OutsideDecision::Open>(decide_outside_ticket(ticket, trust::SignedIn{}).what));

  const auto ask = decide_outside_ticket(ticket, trust::NotSignedIn{{"https://a.test", "https://b.test:8443"}});
  ASSERT_TRUE(std::holds_alternative<OutsideDecision::Ask>(ask.what));
  EXPECT_EQ(std::get<OutsideDecision::Ask>(ask.what).question,
            "This ticket for Build comes from a.test, b.test:8443, and you are not signed in there. Open it only if "
            "you asked for it.");
  const auto unknown = decide_outside_ticket(ticket, trust::NotSignedIn{});
  EXPECT_THAT(std::get<OutsideDecision::Ask>(unknown.what).question,
              testing::HasSubstr("comes from a deployment you are not signed in to"));

  const auto refused = decide_outside_ticket(ticket, trust::Mismatch{"https://evil.test", {"https://a.test"}});
  ASSERT_TRUE(std::holds_alternative<OutsideDecision::Refuse>(refused.what));
  EXPECT_EQ(std::get<OutsideDecision::Refuse>(refused.what).text,
            "This ticket for Build was not opened: it says it comes from evil.test, but it is signed for a.test.");
}

}  // namespace
}  // namespace tavrel::app

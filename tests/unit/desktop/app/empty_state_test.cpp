#include <gmock/gmock.h>

#include "desktop/app/empty_state.hpp"

namespace tavrel::app {
namespace {

TEST(EmptyState, OneOrganisationSaysWhyItHasNoRows) {
  const struct {
    std::string_view filter;
    bool received;
    LoginState state;
    std::string_view strong;
  } cases[] = {
      {"x", true, LoginState::LoggedIn, "Nothing matches that filter"},
      {"   ", false, LoginState::LogInAgain, "Not signed in"},  // blanks are no filter
      {" \u3000", true, LoginState::LoggedIn, "No desktops are assigned to you here"},
      {"", false, LoginState::LoggingIn, "Your desktops are listed here once the portal answers"},
      {"", false, LoginState::LoggedIn, "Your desktops are listed here once the portal answers"},
      {"", false, LoginState::LogInAgain, "Not signed in"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(empty_org_text(row.filter, row.received, row.state).strong, row.strong) << row.filter;
  }
  EXPECT_EQ(empty_org_text("", false, LoginState::LoggingIn).weak, "");
}

TEST(EmptyState, AllOrganizationsWithFilterOrWithoutLogins) {
  EXPECT_EQ(empty_all_text(" a ", {}).weak, "Filtering looks at names, desktops, tenants and addresses.");
  const EmptyText none = empty_all_text("  ", {});
  EXPECT_EQ(none.strong, "No desktops yet");
  EXPECT_EQ(none.label, "Add a login to see the desktops assigned to you, or open a ticket or link you were sent.");
}

}  // namespace
}  // namespace tavrel::app

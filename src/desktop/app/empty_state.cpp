#include "desktop/app/empty_state.hpp"

#include "common/base/text.hpp"

namespace tavrel::app {
namespace {

constexpr EmptyText kFilteredOut{"Nothing matches that filter", "",
                                 "Filtering looks at names, desktops, tenants and addresses."};

}  // namespace

EmptyText empty_org_text(std::string_view filter, bool list_received, LoginState state) {
  if (!trim(filter).empty()) return kFilteredOut;
  if (list_received) {
    return {"No desktops are assigned to you here", "",
            "Desktops of your other organizations are under All organizations."};
  }
  if (state != LoginState::LogInAgain) return {"Your desktops are listed here once the portal answers", "", ""};
  return {"Not signed in", "", "Log in above to see the desktops assigned to you here."};
}

EmptyText empty_all_text(std::string_view filter, const std::vector<account::Account>& logins) {
  if (!trim(filter).empty()) return kFilteredOut;
  const bool on_the_way = std::ranges::any_of(
      logins, [](const account::Account& login) { return login.session() || login.attempt_origin() || login.kept(); });
  if (on_the_way) return {"Your desktops are listed here once each portal answers", "", ""};
  if (!logins.empty()) {
    return {"No organization is signed in", "", "Choose one on the left and sign in again to see its desktops."};
  }
  return {"No desktops yet", "Add a login to see the desktops assigned to you, or open a ticket or link you were sent.",
          "A desktop you save remembers where a machine is and what to call it. It never stores a password or token."};
}

}  // namespace tavrel::app

#include <gmock/gmock.h>

#include "desktop/app/list_entries.hpp"
#include "unit/desktop/account/scripted_portal.hpp"

namespace tavrel::app {
namespace {

settings::Connection saved(std::string id, std::string name, std::string desktop, std::string portal,
                           uint64_t last_used = 0) {
  settings::Connection entry;
  entry.id = std::move(id);
  entry.name = std::move(name);
  entry.desktop = std::move(desktop);
  entry.portal = std::move(portal);
  entry.tenant = "acme";
  entry.last_used_unix_ms = last_used;
  return entry;
}

portal::Desktop listed(std::string host, std::string name) {
  portal::Desktop desktop;
  desktop.host = std::move(host);
  desktop.display_name = std::move(name);
  return desktop;
}

std::vector<std::string> names(const std::vector<views::ListEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) {
    out.push_back((entry.desktop ? entry.desktop->display_name : "-") + "/" + (entry.saved ? entry.saved->name : "-"));
  }
  return out;
}

struct Lists {
  const account::LoginKey acme{"https://portal.test", "acme", "ann"};
  std::vector<portal::Desktop> desktops{listed("d-1", "Build box"), listed("d-2", "Render farm")};
  SavedConnections connections;

  Lists() {
    for (auto entry : {saved("c-1", "My builder", "d-1", "https://portal.test"),
                       saved("c-2", "Old laptop", "d-9", "https://portal.test", 20),
                       saved("c-3", "Elsewhere", "d-7", "https://other.test", 10)}) {
      connections.emplace(entry.id, entry);
    }
  }
};

TEST(ListEntries, ListedDesktopsCarryTheirSavedEntryAndMatchThroughIt) {
  const Lists lists;
  const struct {
    std::string_view filter;
    std::vector<std::string> shown;
  } cases[] = {
      {"", {"Build box/My builder", "Render farm/-"}},
      {"render", {"Render farm/-"}},
      {"builder", {"Build box/My builder"}},  // only the saved name matches
      {"d-2", {"Render farm/-"}},             // the host counts as the desktop's own text
      {"nothing", {}},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(names(listed_entries(lists.desktops, lists.connections, lists.acme, row.filter)), row.shown)
        << row.filter;
  }
}

TEST(ListEntries, UnclaimedSavedEntriesStandAloneByOrganisationAndLastUse) {
  Lists lists;
  lists.connections.at("c-3").host_id = "d-2";  // its session reached a listed desktop, but of another portal
  std::vector<account::Account> none;
  EXPECT_THAT(names(unclaimed_entries(lists.connections, none, std::nullopt, "")),
              testing::ElementsAre("-/Old laptop", "-/Elsewhere", "-/My builder"));
  EXPECT_THAT(names(unclaimed_entries(lists.connections, none, lists.acme, "")),
              testing::ElementsAre("-/Old laptop", "-/My builder"));
  EXPECT_THAT(names(unclaimed_entries(lists.connections, none, lists.acme, "laptop")),
              testing::ElementsAre("-/Old laptop"));
  EXPECT_EQ(claiming_entry(lists.desktops[1], lists.connections, lists.acme), nullptr);
  EXPECT_EQ(claiming_entry(lists.desktops[1], lists.connections, std::nullopt), &lists.connections.at("c-3"));
}

// A login of acme at portal.test whose portal has listed `desktops`.
account::Account listing(std::vector<portal::Desktop> desktops) {
  auto scripted = std::make_shared<account::test::ScriptedPortal>();
  scripted->host_lists.emplace_back(std::move(desktops));
  auto login = account::Account::from_session(scripted, std::make_shared<account::test::ManualClock>(),
                                              account::test::session_of("ann"), Clock::now());
  account::test::poll_until(login, [&] { return login.desktops().has_value(); });
  return login;
}

TEST(ListEntries, EverySavedEntryShowsOnceBesideItsDesktopOrAsARowOfItsOwn) {
  Lists lists;
  auto renamed = listed("d-5", "Renamed box");
  renamed.former_id = "d-old";
  lists.desktops.push_back(renamed);
  lists.connections.emplace("c-4", saved("c-4", "Before the rename", "d-old", "https://portal.test"));
  auto from_ticket = saved("c-5", "From a ticket", "d-2", "");
  from_ticket.portal.reset();  // what saving from a ticket makes: no portal
  lists.connections.emplace("c-5", from_ticket);
  std::vector<account::Account> logins;
  logins.push_back(listing(lists.desktops));
  ASSERT_TRUE(logins[0].desktops());

  // The entry saved before the rename stands beside the desktop; the ticket's, of no organisation, on its own.
  EXPECT_THAT(names(listed_entries(*logins[0].desktops(), lists.connections, lists.acme, "")),
              testing::ElementsAre("Build box/My builder", "Render farm/-", "Renamed box/Before the rename"));
  EXPECT_THAT(names(unclaimed_entries(lists.connections, logins, std::nullopt, "")),
              testing::ElementsAre("-/Old laptop", "-/Elsewhere", "-/From a ticket"));
}

}  // namespace
}  // namespace tavrel::app

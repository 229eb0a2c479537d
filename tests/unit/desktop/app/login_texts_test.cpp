#include "desktop/app/empty_state.hpp"
#include "desktop/app/login_texts.hpp"
#include "unit/desktop/account/scripted_portal.hpp"

namespace tavrel::app {
namespace {

using account::test::ManualClock;
using account::test::ScriptedPortal;
using views::Screen;

struct Logins {
  account::Orgs orgs{[] { return std::make_shared<ScriptedPortal>(); }, std::make_shared<ManualClock>()};
};

portal::KeptSignIn kept_of(std::string subject) {
  return {std::nullopt, "https://portal.test", "acme", subject, "refresh", "soft:" + subject};
}

TEST(LoginTexts, HintsFollowTheScreenAndNarrowToTheShortcutKey) {
  const struct {
    Screen screen;
    float width;
    std::string_view hint;
  } cases[] = {
      {{Screen::List{}}, 620, "Enter connect  \u00b7  / filter  \u00b7  Ctrl+, settings  \u00b7  F1 shortcuts"},
      {{Screen::Editor{}}, 900, "Esc cancels  \u00b7  F1 shortcuts"},
      {{Screen::SettingsPages{}}, 700, "Esc returns to connections  \u00b7  changes save as you make them"},
      {{Screen::List{}}, 619.5f, "F1 shortcuts"},
      {{Screen::Editor{}}, 300, "F1 shortcuts"},
      {{Screen::SettingsPages{}}, 619, "F1 shortcuts"},
  };
  for (const auto& row : cases) EXPECT_EQ(screen_hint(row.screen, row.width), row.hint) << row.width;
}

TEST(LoginTexts, OnlyTheFirstNineLoginsHaveShortcuts) {
  EXPECT_EQ(login_shortcut(0), "Ctrl 1");
  EXPECT_EQ(login_shortcut(8), "Ctrl 9");
  EXPECT_EQ(login_shortcut(9), std::nullopt);
}

TEST(LoginTexts, WithoutLoginsNothingIsSignedInAndAllOrganizationsIsSelected) {
  Logins l;
  EXPECT_EQ(logins_heading(l.orgs), "LOGINS \u00b7 0 of 10");
  EXPECT_EQ(signed_in_text(l.orgs.logins()), "Not signed in to an organization");
  EXPECT_EQ(shown_selection(l.orgs), std::nullopt);
  EXPECT_EQ(listed_desktops(l.orgs.logins()), 0u);
  EXPECT_EQ(login_name(l.orgs, 0), "New login");
  EXPECT_EQ(empty_all_text("", l.orgs.logins()).strong, "No desktops yet");
}

TEST(LoginTexts, AKeptSignInCountsAsIdentityButNotAsSignedIn) {
  Logins l;
  l.orgs.restore({kept_of("ann"), kept_of("bob")}, {}, std::nullopt, false);
  EXPECT_EQ(logins_heading(l.orgs), "LOGINS \u00b7 2 of 10");
  EXPECT_EQ(signed_in_text(l.orgs.logins()), "Not signed in to an organization");
  EXPECT_EQ(login_state(l.orgs.logins()[0]), LoginState::LoggingIn);
  EXPECT_EQ(login_host_text(l.orgs.logins(), 0), "portal.test");
  EXPECT_EQ(login_status_line(l.orgs.logins(), 0), "Logging in...");
  EXPECT_EQ(sidebar_label(l.orgs, 1, true), login_name(l.orgs, 1) + " (Ctrl 2). Logging in...");
  EXPECT_EQ(sidebar_label(l.orgs, 1, false), login_name(l.orgs, 1) + ", Logging in...");
  // A selection left past the end by a removal shows All organizations.
  l.orgs.select(1);
  l.orgs.remove_login(1);
  l.orgs.select(5);
  EXPECT_EQ(shown_selection(l.orgs), std::nullopt);
}

TEST(LoginTexts, TheSidebarAndTheLoginsPageNameTheStateByOneRule) {
  // A kept sign-in whose portal could not be reached waits to try again: nothing is under way meanwhile.
  auto portal = std::make_shared<ScriptedPortal>();
  auto login = account::Account::from_kept(portal, std::make_shared<ManualClock>(), kept_of("ann"));
  login.resume_kept();
  EXPECT_EQ(login_state(login), LoginState::LoggingIn);
  account::test::poll_until(login, [&] { return !login.resuming(); });
  ASSERT_TRUE(login.kept() && login.resume_at());
  EXPECT_EQ(login_state(login), LoginState::LogInAgain);
  EXPECT_EQ(views::login_row_look(login, "acme", "portal.test", UnixMs(0)).status, "Log in again");
  std::vector<account::Account> logins;
  logins.push_back(std::move(login));
  EXPECT_EQ(login_status_line(logins, 0), "Log in again");
}

TEST(LoginTexts, TheHeadingSaysHowLongTheSignInHasLeft) {
  auto portal = std::make_shared<ScriptedPortal>();
  const auto clock = std::make_shared<ManualClock>();
  portal::Session ending = account::test::session_of("ann");
  ending.sign_in_ends_at_unix_ms = UnixMs(10'000'000);
  std::vector<account::Account> logins;
  logins.push_back(account::Account::from_session(portal, clock, ending, Clock::now()));
  logins.push_back(account::Account::from_session(portal, clock, account::test::session_of("bob"), Clock::now()));
  logins.push_back(account::Account::from_kept(portal, clock, kept_of("cy")));
  const std::string_view dot = "  \u00b7  ";
  EXPECT_EQ(heading_details(logins, 0, UnixMs(10'000'000 - 3'660'000)),
            std::format("portal.test{}Logged in{}1 h 1 min left", dot, dot));
  EXPECT_EQ(heading_details(logins, 0, UnixMs(10'000'000 + 1)),
            std::format("portal.test{}Logged in{}less than a minute left", dot, dot));
  // Without an end to the whole sign-in, and without a session, there is no time to tell.
  EXPECT_EQ(heading_details(logins, 1, UnixMs(0)), std::format("portal.test{}Logged in", dot));
  EXPECT_EQ(heading_details(logins, 2, UnixMs(0)), std::format("portal.test{}Log in again", dot));
}

TEST(LoginTexts, AddressesLoseEveryLeadingScheme) {
  EXPECT_EQ(without_https("https://https://portal.test"), "portal.test");
  EXPECT_EQ(without_https("http://portal.test"), "http://portal.test");
}

}  // namespace
}  // namespace tavrel::app

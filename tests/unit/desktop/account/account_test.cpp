#include "desktop/account/account.hpp"
#include "unit/desktop/account/scripted_portal.hpp"

namespace tavrel::account::test {
namespace {

struct Fixture {
  std::shared_ptr<ScriptedPortal> portal = std::make_shared<ScriptedPortal>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Account account{portal, clock};

  // Signs in through the browser with the portal answering `session`.
  std::vector<AccountEvent> sign_in(Session session, std::optional<LoginKey> expected = std::nullopt) {
    portal->sign_ins.push_back(std::move(session));
    account.start_browser_sign_in("https://portal.test", std::move(expected));
    return poll_until(account, [&] { return !account.attempt_code(); });
  }
  void settle() {
    poll_until(account, [&] { return !account.busy(); });
  }
};

KeptSignIn kept_of(std::string subject, std::optional<UnixMs> ends = std::nullopt) {
  return {ends, "https://portal.test", "acme", std::move(subject), "refresh-1", "soft:k"};
}

TEST(Account, ABrowserSignInIsKeptAndListsDesktops) {
  Fixture f;
  f.portal->host_lists.push_back(std::vector<portal::Desktop>{{.host = "d1", .display_name = "One"}});
  f.sign_in(session_of("ann"));
  f.settle();
  ASSERT_TRUE(f.account.session());
  EXPECT_EQ(f.account.status(), (StatusLine{"Logged in to https://portal.test as ann.", false}));
  ASSERT_TRUE(f.account.desktops());
  EXPECT_EQ(f.account.desktops()->at(0).host, "d1");
  EXPECT_EQ(f.portal->take_calls(),
            (std::vector<std::string>{"sign_in https://portal.test keep=true hint=", "keep ann refresh-1", "hosts"}));
  EXPECT_EQ(f.account.login(), (LoginKey{"https://portal.test", "acme", "ann"}));
}

TEST(Account, ASignInThatComesBackAsSomeoneElseLeavesThisLoginSignedOut) {
  Fixture f;
  f.account = Account::with_identity(f.portal, f.clock, {"https://portal.test", "acme", "bob"});
  f.portal->sign_ins.push_back(session_of("ann"));
  f.account.connect("portal.test", ConnectRequest::for_entry({.id = "e1", .name = "Desk", .desktop = "d1"}));
  const auto events = poll_until(f.account, [&] { return !f.account.attempt_code(); });
  EXPECT_EQ(f.portal->take_calls().front(), "sign_in https://portal.test keep=true hint=bob");
  EXPECT_FALSE(f.account.session());
  EXPECT_EQ(f.account.status(), (StatusLine{"You logged in as ann; bob is still logged out.", true}));
  EXPECT_EQ(notices_in(events).back(),
            (Notice{"e1", "Not connected. You logged in as ann; bob is still logged out.", true}));
  const auto other = f.account.take_other_login();
  ASSERT_TRUE(other);
  EXPECT_EQ(other->subject, "ann");
}

TEST(Account, AKeptSignInGoesOnAndIsTriedAgainWhileThePortalIsDown) {
  Fixture f;
  f.account = Account::from_kept(f.portal, f.clock, kept_of("ann"));
  const Instant start = Clock::now();
  f.account.resume_kept();
  poll_until(f.account, [&] { return !f.account.busy(); }, start);
  EXPECT_EQ(f.account.status(), (StatusLine{"Tavrel could not reach portal.test to go on with your sign-in. It will "
                                            "try again. (Could not reach portal.test: down)",
                                            true}));
  EXPECT_EQ(f.account.resume_at(), start + 30s);

  f.account.tick(start + 29s);
  EXPECT_FALSE(f.account.busy());
  f.portal->refreshes.push_back(session_of("ann", "refresh-2", "soft:k"));
  f.account.tick(start + 30s);
  f.settle();
  ASSERT_TRUE(f.account.session());
  EXPECT_FALSE(f.account.kept());
  EXPECT_EQ(f.portal->take_calls(),
            (std::vector<std::string>{"refresh ann", "refresh ann", "keep ann refresh-2", "hosts"}));

  // A browser sign-in started during the wait cancels the retry.
  Fixture g;
  g.account = Account::from_kept(g.portal, g.clock, kept_of("ann"));
  g.account.resume_kept();
  g.settle();
  ASSERT_TRUE(g.account.resume_at());
  g.account.start_browser_sign_in("https://portal.test", std::nullopt);
  EXPECT_FALSE(g.account.resume_at());
}

TEST(Account, AKeptSignInThatCannotGoOnIsRemoved) {
  {  // its end has come while the program was closed
    Fixture f;
    f.account = Account::from_kept(f.portal, f.clock, kept_of("ann", kStart));
    f.account.resume_kept();
    EXPECT_EQ(f.portal->take_calls(), std::vector<std::string>{"forget soft:k"});
    EXPECT_EQ(
        f.account.status(),
        (StatusLine{"Your sign-in to portal.test has reached the time the portal allows. Sign in again.", false}));
  }
  {  // keeping is turned off here
    Fixture f;
    f.account = Account::from_kept(f.portal, f.clock, kept_of("ann"));
    f.account.set_keep_between_runs(false);
    f.account.resume_kept();
    EXPECT_EQ(f.portal->take_calls(), std::vector<std::string>{"forget soft:k"});
    EXPECT_FALSE(f.account.kept());
  }
  {  // the portal refuses it
    Fixture f;
    f.account = Account::from_kept(f.portal, f.clock, kept_of("ann"));
    f.portal->refreshes.push_back(std::unexpected(SignInEnd::signed_out()));
    f.account.resume_kept();
    f.settle();
    EXPECT_EQ(f.portal->take_calls(), (std::vector<std::string>{"refresh ann", "forget soft:k"}));
    EXPECT_EQ(f.account.status(), (StatusLine{"Your sign-in to portal.test has ended. Sign in again.", true}));
  }
}

TEST(Account, RenewalsReplaceTheSessionAndKeepTheStoredOneCurrent) {
  Fixture f;
  f.sign_in(session_of("ann", "refresh-1", "soft:k"));
  f.settle();
  f.portal->take_calls();
  Session rotated = session_of("ann", "refresh-2", "soft:k");
  rotated.access_token = "second";
  rotated.obtained_at_unix_ms = kStart.plus_ms(1'800'000);
  rotated.expires_at_unix_ms = kStart.plus_ms(5'400'000);
  Session not_kept = rotated.without_refresh_token();
  not_kept.obtained_at_unix_ms = kStart.plus_ms(3'600'000);
  not_kept.expires_at_unix_ms = kStart.plus_ms(7'200'000);
  f.portal->renewals = {rotated, not_kept};

  f.clock->advance(30min);
  poll_until(f.account, [&] { return f.account.session()->access_token == "second"; });
  EXPECT_EQ(f.portal->take_calls(), (std::vector<std::string>{"renew", "keep ann refresh-2"}));

  // The portal stops letting it be kept: the stored one goes, the key that proves its requests stays.
  f.clock->advance(30min);
  poll_until(f.account, [&] { return !f.account.session()->refresh_token; });
  EXPECT_EQ(f.portal->take_calls(), (std::vector<std::string>{"renew", "remove_kept soft:k"}));
  EXPECT_EQ(f.account.session()->device_key, "soft:k");
}

TEST(Account, TheKeepersEndSignsOutAndForgetsTheKeyOfASignInThatIsOver) {
  Fixture f;
  Session session = session_of("ann", std::nullopt);
  f.portal->renewals.push_back(std::unexpected(SignInEnd{SignInEnd::Kind::ProofRefused, {}}));
  f.sign_in(session);
  f.settle();
  f.portal->take_calls();
  f.clock->advance(30min);
  poll_until(f.account, [&] { return !f.account.session(); });
  EXPECT_EQ(f.portal->take_calls(), (std::vector<std::string>{"renew", "forget mem:7"}));
  EXPECT_EQ(f.account.status()->text, (SignInEnd{SignInEnd::Kind::ProofRefused, {}}.text()));
  EXPECT_TRUE(f.account.status()->is_error);
}

TEST(Account, LoggingOutEndsTheSessionAndItsKey) {
  Fixture f;
  f.sign_in(session_of("ann"));
  f.settle();
  f.portal->take_calls();
  f.account.log_out();
  EXPECT_FALSE(f.account.session());
  EXPECT_EQ(f.account.login(), (LoginKey{"https://portal.test", "acme", "ann"}));
  EXPECT_EQ(
      f.account.status()->text,
      "Tavrel is signed out of https://portal.test. Your browser is still signed in there; sign out on the portal "
      "to end that too.");
  for (const Instant give_up = Clock::now() + 5s; !f.portal->called("forget mem:7") && Clock::now() < give_up;) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(f.portal->take_calls(),
            (std::vector<std::string>{"remove_kept mem:7", "end_session ann 0", "forget mem:7"}));
}

TEST(Account, ClosingSignsOutOnlyWhatIsNotKeptAndWaitsAtMostTwoSeconds) {
  Fixture kept;
  kept.sign_in(session_of("ann"));
  kept.settle();
  kept.portal->take_calls();
  kept.account.on_close();
  EXPECT_EQ(kept.portal->take_calls(), std::vector<std::string>{});

  Fixture f;
  f.sign_in(session_of("bob", std::nullopt));
  f.settle();
  f.portal->take_calls();
  f.portal->hold_end_session = true;
  const Instant start = Clock::now();
  f.account.on_close();
  const Duration waited = Clock::now() - start;
  EXPECT_GE(waited, 2s);
  EXPECT_LT(waited, 4s);
  EXPECT_EQ(f.portal->take_calls(), (std::vector<std::string>{"end_session bob 1", "forget mem:7"}));
  f.portal->release_end_session();

  // A browser sign-in under way is called off, so that its worker does not wait on past the program's end.
  Fixture signing_in;
  const CancelFlag cancel = signing_in.account.start_browser_sign_in("https://portal.test", std::nullopt);
  signing_in.account.on_close();
  EXPECT_TRUE(cancel->load());
}

TEST(Account, TurningKeepingOffKeepsThePersonSignedIn) {
  Fixture f;
  f.sign_in(session_of("ann"));
  f.settle();
  f.portal->take_calls();
  f.account.set_keep_between_runs(false);
  ASSERT_TRUE(f.account.session());
  EXPECT_FALSE(f.account.session()->refresh_token);
  EXPECT_EQ(f.portal->take_calls(), std::vector<std::string>{"remove_kept mem:7"});

  // A sign-in that arrives after keeping was turned off is not kept.
  Fixture g;
  g.portal->sign_ins.push_back(session_of("ann"));
  g.account.start_browser_sign_in("https://portal.test", std::nullopt);
  g.account.set_keep_between_runs(false);
  poll_until(g.account, [&] { return !g.account.attempt_code(); });
  ASSERT_TRUE(g.account.session());
  EXPECT_FALSE(g.account.session()->refresh_token);
  EXPECT_TRUE(g.portal->called("remove_kept mem:7"));
}

TEST(Account, DesktopListFailures) {
  Fixture f;
  f.portal->host_lists = {std::vector<portal::Desktop>{{.host = "d1"}}, std::unexpected(SignInEnd::because("down")),
                          std::unexpected(SignInEnd::because("still down")),
                          std::unexpected(SignInEnd{SignInEnd::Kind::NetworkChanged, {}})};
  f.sign_in(session_of("ann"));
  f.settle();
  const Instant now = Clock::now();
  f.account.tick(now + 31s);  // in the background: the list shown stays
  f.settle();
  EXPECT_EQ(f.account.list_error(), "down");
  EXPECT_EQ(f.account.desktops()->size(), 1u);
  EXPECT_FALSE(f.account.status()->is_error);

  f.account.refresh_desktops(false, now);  // asked for: the status says it
  f.settle();
  EXPECT_EQ(f.account.status(), (StatusLine{"still down", true}));

  f.portal->take_calls();
  f.account.refresh_desktops(false, now);
  f.settle();
  EXPECT_FALSE(f.account.session());
  EXPECT_EQ(f.portal->take_calls(), (std::vector<std::string>{"hosts", "forget mem:7"}));

  // With no list yet, a background fetch that fails says so on the status line: there is nothing to keep showing.
  Fixture empty;
  empty.portal->host_lists = {std::unexpected(SignInEnd::because("down")),
                              std::unexpected(SignInEnd::because("still down"))};
  empty.sign_in(session_of("ann"));
  empty.settle();
  empty.account.tick(Clock::now() + 31s);
  empty.settle();
  EXPECT_FALSE(empty.account.desktops());
  EXPECT_EQ(empty.account.status(), (StatusLine{"still down", true}));
}

// A list that comes takes away what the failed list before it said, and only that: a refused connect's reason is
// the person's to read until the next Connect.
TEST(Account, AListThatComesEndsTheTroubleOfTheListBefore) {
  Fixture f;
  f.portal->host_lists = {std::unexpected(SignInEnd::because("The portal answered 500 Internal Server Error.")),
                          std::vector<portal::Desktop>{{.host = "d1"}}, std::vector<portal::Desktop>{{.host = "d1"}}};
  f.portal->connects.push_back(std::unexpected(SignInEnd::because("kept for the night shift")));
  f.sign_in(session_of("ann"));
  f.settle();
  EXPECT_EQ(f.account.status(), (StatusLine{"The portal answered 500 Internal Server Error.", true}));

  const Instant now = Clock::now();
  f.account.refresh_desktops(false, now);
  f.settle();
  EXPECT_EQ(f.account.status(), std::nullopt);
  EXPECT_EQ(f.account.desktops()->size(), 1u);

  f.account.start_connect(ConnectRequest::for_desktop("d1", "One"));
  f.settle();
  f.account.refresh_desktops(false, now);
  f.settle();
  EXPECT_EQ(f.account.status(), (StatusLine{"kept for the night shift", true}));
}

ConnectRequest entry(std::string key, std::string tenant = "", std::string hint = "") {
  return ConnectRequest::for_entry(
             {.id = std::move(key), .name = "Desk", .tenant = std::move(tenant), .desktop = " d1 "})
      .with_login_hint(hint);
}

TEST(Account, ConnectOnSavedEntries) {
  Fixture f;
  f.sign_in(session_of("ann"));
  f.settle();
  f.portal->take_calls();

  f.account.connect("portal.test", entry("other-tenant", "globex"));
  f.account.connect("portal.test", entry("other-person", "", "bob"));
  f.account.connect("portal.test", entry("e1"));
  f.account.connect("portal.test", entry("e2"));
  EXPECT_EQ(f.account.connecting_desktop(), "d1");  // its row shows the connect under way
  const auto events = poll_until(f.account, [&] { return !f.account.busy(); });
  EXPECT_EQ(f.account.connecting_desktop(), std::nullopt);
  EXPECT_EQ(notices_in(events),
            (std::vector<Notice>{
                {"other-tenant",
                 "This entry is in globex, and the login at portal.test is for acme. Add globex with Add a login, "
                 "logging in as someone in it, then connect again.",
                 true},
                {"other-person",
                 "This entry is bob's, and you are logged in as ann. Log in as bob with Add a login, then connect "
                 "again.",
                 true},
                {"e1", "Asking portal.test for Desk...", false},
                {"e2", "Tavrel is connecting to another desktop. Try again in a moment.", true}}));
  ASSERT_EQ(events.size(), 5u);
  const auto& connected = std::get<Connected>(events.back());
  EXPECT_EQ(connected.request.entry->key, "e1");
  EXPECT_EQ(connected.subject, "ann");
  EXPECT_EQ(f.portal->take_calls(), std::vector<std::string>{"connect d1"});

  // An answer that the sign-in is over leaves the login signed out.
  f.portal->connects.push_back(std::unexpected(SignInEnd::signed_out()));
  f.account.connect("portal.test", entry("e1"));
  const auto ended = poll_until(f.account, [&] { return !f.account.busy(); });
  EXPECT_EQ(notices_in(ended).back(), (Notice{"e1", "Your sign-in had ended. Press Connect again to sign in.", true}));
  EXPECT_FALSE(f.account.session());
}

TEST(Account, ConnectWaitsForASignIn) {
  Fixture f;
  f.portal->hold_end_session = false;
  Session expired = session_of("ann");
  expired.expires_at_unix_ms = kStart;
  f.sign_in(expired);
  f.settle();
  // The access token has run out: the session goes, and a sign-in starts for the entry.
  f.portal->sign_ins.push_back(std::unexpected(Error("not yet")));
  f.account.connect("portal.test", entry("a"));
  EXPECT_TRUE(f.account.attempt_code());
  f.account.connect("portal.test", entry("b"));
  f.account.connect("other.test", entry("c"));
  const auto events = poll_until(f.account, [&] { return !f.account.attempt_code(); });
  EXPECT_EQ(notices_in(events),
            (std::vector<Notice>{
                {"a", "Signing in to portal.test first. Finish in your browser, and Desk opens after.", false},
                {"a", "Not connected. Connect was pressed on another entry while Tavrel was signing in.", true},
                {"b", "Signing in to portal.test first. Finish in your browser, and Desk opens after.", false},
                {"c", "Tavrel is signing in to portal.test now. Finish or cancel that, then connect again.", true},
                {"b", "Not connected. not yet", true}}));
}

TEST(Account, RemainingTime) {
  const struct {
    uint64_t left_ms;
    std::string_view text;
  } rows[] = {{59'999, "less than a minute"},
              {60'000, "1 min"},
              {3'599'999, "59 min"},
              {3'600'000, "1 h"},
              {3'660'000, "1 h 1 min"}};
  for (const auto& row : rows) EXPECT_EQ(remaining_text(kStart.plus_ms(row.left_ms), kStart), row.text) << row.left_ms;
  EXPECT_EQ(remaining_text(UnixMs(kStart.ms() - 5), kStart), "less than a minute");
  EXPECT_EQ(remaining_text(std::nullopt, kStart), std::nullopt);
}

}  // namespace
}  // namespace tavrel::account::test

#include "desktop/account/login_keys.hpp"
#include "desktop/account/orgs.hpp"
#include "unit/desktop/account/scripted_portal.hpp"

namespace tavrel::account::test {
namespace {

// Each login's portal is scripted as it is made: its workers start at once and may ask before the test could.
struct Logins {
  std::vector<std::shared_ptr<ScriptedPortal>> portals;
  std::function<void(ScriptedPortal&, size_t index)> script = [](ScriptedPortal&, size_t) {};
  Orgs orgs{[this] {
              auto& portal = portals.emplace_back(std::make_shared<ScriptedPortal>());
              script(*portal, portals.size() - 1);
              return portal;
            },
            std::make_shared<ManualClock>()};
};

KeptSignIn kept_of(std::string subject, std::string tenant = "acme") {
  return {std::nullopt, "https://portal.test", std::move(tenant), subject, "refresh", "soft:" + subject};
}

TEST(Orgs, RestoresTheSavedOrderAndSelection) {
  Logins l;
  l.orgs.restore({kept_of("ann"), kept_of("bob"), kept_of("cy", "globex")},
                 {"https://portal.test globex", "https://portal.test acme bob", "https://other.test acme dee", "junk"},
                 "https://portal.test globex", true);
  std::vector<std::string> keys;
  for (const auto& account : l.orgs.logins()) keys.push_back(account.login()->text());
  EXPECT_EQ(keys, (std::vector<std::string>{"https://portal.test globex cy", "https://portal.test acme bob",
                                            "https://other.test acme dee", "https://portal.test acme ann"}));
  EXPECT_EQ(l.orgs.selected_key(), "https://portal.test globex cy");
  // Saved as it came back: only a change is written.
  EXPECT_TRUE(l.orgs.take_order_change());
  EXPECT_FALSE(l.orgs.take_order_change());
  EXPECT_TRUE(l.orgs.take_selection_change());
  EXPECT_FALSE(l.orgs.take_selection_change());
  l.orgs.move_login(3, true);
  EXPECT_TRUE(l.orgs.take_order_change());
  EXPECT_FALSE(l.orgs.take_selection_change());
}

TEST(Orgs, RemovingALoginWithoutASessionForgetsWhatWasKept) {
  Logins l;
  l.orgs.restore({kept_of("ann"), kept_of("bob")}, {}, std::nullopt, false);
  l.orgs.select(1);
  l.orgs.remove_login(1);
  // Its resume may still be under way; whatever it brings back is dropped with it.
  EXPECT_TRUE(l.portals[1]->called("forget soft:bob"));
  EXPECT_FALSE(l.portals[0]->called("forget soft:ann"));
  EXPECT_EQ(l.orgs.selected(), 0u);
  l.orgs.remove_login(0);
  EXPECT_EQ(l.orgs.selected(), std::nullopt);
  EXPECT_EQ(l.orgs.remove_login(0), std::nullopt);
}

TEST(Orgs, MovesStayInsideTheList) {
  Logins l;
  l.orgs.restore({kept_of("ann"), kept_of("bob")}, {}, std::nullopt, false);
  l.orgs.select(0);
  l.orgs.move_login(0, true);
  l.orgs.move_login(1, false);
  EXPECT_EQ(l.orgs.logins()[0].login()->subject, "ann");
  l.orgs.move_login(0, false);
  EXPECT_EQ(l.orgs.logins()[1].login()->subject, "ann");
  EXPECT_EQ(l.orgs.selected(), 1u);
}

TEST(Orgs, AnEleventhLoginIsRefused) {
  Logins l;
  std::vector<KeptSignIn> kept;
  for (int i = 0; i < 10; ++i) kept.push_back(kept_of(std::format("p{}", i)));
  l.script = [](ScriptedPortal& portal, size_t index) {
    if (index == 10) portal.sign_ins.push_back(session_of("newcomer"));
  };
  l.orgs.restore(kept, {}, std::nullopt, false);
  const size_t at = l.orgs.sign_in_to("portal.test");
  EXPECT_EQ(at, 10u);
  for (const Instant give_up = Clock::now() + 5s; Clock::now() < give_up && l.orgs.logins().size() == 11;) {
    l.orgs.accept_login(Clock::now());
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(l.orgs.logins().size(), 10u);
  EXPECT_EQ(l.orgs.take_notice(),
            (StatusLine{"Tavrel keeps 10 logins on this device. Log out of one in Logins first.", true}));
}

TEST(Orgs, ASecondSignInOfALoginReplacesTheOlderEntry) {
  Logins l;
  l.script = [](ScriptedPortal& portal, size_t index) {
    if (index == 0) portal.refreshes.push_back(std::unexpected(SignInEnd::because("down")));
    if (index == 1) portal.sign_ins.push_back(session_of("ann"));
  };
  l.orgs.restore({kept_of("ann")}, {}, std::nullopt, false);
  l.orgs.sign_in_to("portal.test");
  for (const Instant give_up = Clock::now() + 5s; Clock::now() < give_up && l.orgs.logins().size() != 1;) {
    l.orgs.accept_login(Clock::now());
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(l.orgs.logins().size(), 1u);
  EXPECT_TRUE(l.orgs.logins()[0].session());
  EXPECT_EQ(l.orgs.selected(), 0u);
}

TEST(LoginKeys, ReadAndCompleteTheSavedTexts) {
  EXPECT_EQ(parse_login_key("https://p t s with spaces"), (LoginKey{"https://p", "t", "s with spaces"}));
  EXPECT_EQ(parse_login_key("https://p t"), (LoginKey{"https://p", "t", ""}));
  EXPECT_EQ(parse_login_key(" t"), (LoginKey{"", "t", ""}));
  EXPECT_EQ(parse_login_key("https://p"), std::nullopt);
  EXPECT_EQ(parse_login_key("https://p  s"), std::nullopt);
  EXPECT_EQ(complete_login_keys({"https://portal.test acme", "https://portal.test acme ann", "x"},
                                {kept_of("ann"), kept_of("bob")}),
            (std::vector<std::string>{"https://portal.test acme bob", "https://portal.test acme ann", "x"}));
}

TEST(LoginKeys, Initials) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"acme-west", "AW"}, {"acme", "AC"}, {"-", "?"}, {"a", "A"}, {"été.örn", "ÉÖ"}, {"", "?"}, {"x1!", "X1"}};
  for (const auto& [name, expected] : rows) EXPECT_EQ(initials(name), expected) << name;
  const LoginKey ann{"https://portal.test", "acme", "ann"};
  EXPECT_EQ(colour_slot(ann, {}, 0), 0u);
  EXPECT_EQ((colour_slot(ann, {"bob"}, 6) + 1) % 6, colour_slot({ann.portal, ann.tenant, "bob"}, {"ann"}, 6));
}

}  // namespace
}  // namespace tavrel::account::test

#include "desktop/app/switcher.hpp"
#include "unit/desktop/account/scripted_portal.hpp"

namespace tavrel::app {
namespace {

using account::test::ManualClock;
using account::test::ScriptedPortal;

TEST(Switcher, TheQueryIsTrimmedAndLowerCasedOnce) {
  EXPECT_EQ(switcher_query("  ORG\u2003"), "org");
  EXPECT_EQ(switcher_query("\u0130"), "i\u0307");
}

TEST(Switcher, ListsWhatTheQueryMatches) {
  account::Orgs orgs{[] { return std::make_shared<ScriptedPortal>(); }, std::make_shared<ManualClock>()};
  orgs.restore({{std::nullopt, "https://portal.test", "acme", "ann@acme.test", "refresh", "soft:ann"}}, {},
               std::nullopt, false);
  const auto titles = [&](std::string_view typed) {
    std::vector<SwitchEntry::Kind> kinds;
    for (const SwitchEntry& entry : switch_entries(switcher_query(typed), orgs)) kinds.push_back(entry.kind);
    return kinds;
  };
  using enum SwitchEntry::Kind;
  EXPECT_EQ(titles(""), (std::vector{All, Login}));
  EXPECT_EQ(titles("ORG"), (std::vector{All}));
  EXPECT_EQ(titles("portal.TEST"), (std::vector{Login}));
  EXPECT_EQ(titles("ann@"), (std::vector{Login}));  // the identity's subject
  EXPECT_TRUE(titles("nothing like it").empty());
}

TEST(Switcher, ThePickStaysAmongTheEntries) {
  Switcher switcher;
  switcher.move(-1, 3);
  EXPECT_EQ(switcher.picked(3), 0u);
  switcher.move(5, 3);
  EXPECT_EQ(switcher.picked(3), 2u);
  EXPECT_EQ(switcher.picked(1), 0u);  // fewer entries after typing
  switcher.on_typed();
  EXPECT_EQ(switcher.picked(3), 0u);
  switcher.move(1, 0);
  EXPECT_EQ(switcher.picked(0), 0u);
}

}  // namespace
}  // namespace tavrel::app

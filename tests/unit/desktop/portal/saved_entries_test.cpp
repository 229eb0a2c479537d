#include <gtest/gtest.h>

#include "desktop/portal/saved_entries.hpp"

namespace tavrel::portal {
namespace {

settings::Connection entry(std::string id, std::optional<std::string> host_id = std::nullopt) {
  return settings::Connection{.id = std::move(id),
                              .name = "Build Machine",
                              .broker = "broker.test:7000",
                              .tenant = "acme",
                              .desktop = "desk-7",
                              .portal = "https://portal.test",
                              .account = "someone@acme.test",
                              .host_id = std::move(host_id),
                              .last_used_unix_ms = 5};
}

TEST(LowerText, UsesTheFullMappings) {
  const struct {
    std::string_view text, lowered;
  } cases[] = {
      {"ABC def", "abc def"},
      {"\u0130stanbul", "i\u0307stanbul"},                       // a capital whose lower case is two characters
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},  // a sigma ending a word takes the final form
      {"\u03A3\u039F", "\u03C3\u03BF"},                          // one that begins it does not
      {"\u039F\u03A3 \u03A3", "\u03BF\u03C2 \u03C3"},            // nor one standing alone
      {"\u00C9T\u00C9", "\u00E9t\u00E9"},
  };
  for (const auto& row : cases) EXPECT_EQ(lower_text(row.text), row.lowered) << row.text;
}

TEST(TextMatches, IsContainmentInTheLowerCasedCandidate) {
  EXPECT_TRUE(text_matches("", ""));
  EXPECT_TRUE(text_matches("org", "All ORGANIZATIONS"));
  EXPECT_TRUE(text_matches("i\u0307s", "\u0130STANBUL"));
  EXPECT_FALSE(text_matches("ORG", "All ORGANIZATIONS"));  // the query is taken as it is
  EXPECT_FALSE(text_matches("organizations!", "organizations"));
}

TEST(SortEntries, SelectsTheRowsConnectionWhenOneOfItsTextsHoldsTheFilter) {
  const struct {
    std::string_view filter;
    bool selected;
  } cases[] = {
      {"", true},       {" \t\u3000", true},   {"  BUILD ", true},
      {"desk-7", true}, {"broker.test", true}, {"portal.test", true},
      {"ACME", true},   {"someone", false},    {"elsewhere", false},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(sort_entries(entry("c1"), row.filter).size(), row.selected ? 1u : 0u) << row.filter;
  }
  // The id and the account are not searched, and an absent portal is skipped.
  settings::Connection portal_less = entry("portal-id");
  portal_less.portal.reset();
  EXPECT_TRUE(sort_entries(portal_less, "portal").empty());
  EXPECT_TRUE(sort_entries(std::nullopt, "").empty());
  EXPECT_EQ(sort_entries(entry("c1"), "build"), std::vector{entry("c1")});
}

TEST(KeepNewHostIds, KeepsReportsThatChangeASavedHost) {
  const std::map<std::string, settings::Connection, std::less<>> saved{
      {"fresh", entry("fresh")},
      {"same", entry("same", "HOST-A")},
      {"moved", entry("moved", "host-a")},
  };
  const std::vector<HostReport> reports{
      {"fresh", "HOST-A"}, {"same", "HOST-A"}, {"moved", "HOST-A"}, {"removed", "HOST-A"}, {"fresh", "HOST-A"},
  };
  const std::vector<HostReport> kept{{"fresh", "HOST-A"}, {"moved", "HOST-A"}, {"fresh", "HOST-A"}};
  EXPECT_EQ(keep_new_host_ids(reports, saved), kept);
  EXPECT_TRUE(keep_new_host_ids({}, saved).empty());
  EXPECT_TRUE(keep_new_host_ids(reports, {}).empty());
}

}  // namespace
}  // namespace tavrel::portal

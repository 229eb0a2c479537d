#include "common/base/text.hpp"
#include "redirect/files/received_name.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::files {
namespace {

size_t units(std::string_view text) { return to_utf16(text).size(); }

TEST(ReceivedName, RefusesWhatCouldLeaveTheFolderOrPassForSomethingElse) {
  const std::string refused[] = {
      "",
      std::string(1025, 'a'),
      "a/b",
      "a\\b",
      "a\xE2\x88\x95"
      "b",  // U+2215
      "report\xEF\xBC\x8E"
      "pdf",  // U+FF0E
      "a\xE2\x80\x8E"
      "b",  // U+200E
      "gpj.\xE2\x80\xAE"
      "exe",  // U+202E
      "...",
      " . ",
      "notes.tavrel-part",
      "a\x01"
      "b",
      // Shortening that leaves the partial suffix or only dots: checked again after fitting.
      std::string(50, 'x') + ".tavrel-part." + std::string(150, 'e'),
  };
  for (const std::string& name : refused) EXPECT_EQ(sanitize_peer_name(name), std::nullopt) << name;
}

TEST(ReceivedName, CleansWhatItKeeps) {
  const std::pair<std::string, std::string> rows[] = {
      {"a:b?.txt", "a_b_.txt"},
      {"  notes.txt", "notes.txt"},
      {"notes. . ", "notes"},
      {".profile", ".profile"},
      {"notes.TAVREL-PART", "notes.TAVREL-PART"},
      {"con.txt", "_con.txt"},
      {"con .log", "_con .log"},
      {"COM1.old.log", "_COM1.old.log"},
      {"COM\xC2\xB2", "_COM\xC2\xB2"},
      {"COM10", "COM10"},
      {"LPT", "LPT"},
      {"console.txt", "console.txt"},
      {std::string(1024, 'a'), std::string(200, 'a')},
  };
  for (const auto& [name, cleaned] : rows) EXPECT_EQ(sanitize_peer_name(name), cleaned) << name;
}

TEST(ReceivedName, FitsWithinTheBudgetWithoutSplittingACharacter) {
  const std::string long_txt = std::string(246, 'n') + ".txt";
  EXPECT_EQ(fit_name(long_txt, 200), std::string(196, 'n') + ".txt");
  const std::string twelfth = candidate_name(long_txt, 12);
  EXPECT_EQ(twelfth, std::string(191, 'n') + " (12).txt");
  EXPECT_EQ(units(twelfth), 200u);
  EXPECT_EQ(fit_name(std::string(150, 's') + "." + std::string(150, 'e'), 200), std::string(150, 's'));

  std::string astral;
  for (int i = 0; i < 101; ++i) astral += "\xF0\x9F\x98\x80";  // 202 units
  const std::string fitted = fit_name("a" + astral, 200);
  EXPECT_EQ(units(fitted), 199u);  // the 100th pair would pass 200
  EXPECT_TRUE(is_utf8(fitted));
  EXPECT_EQ(fit_name(std::string(197, 'x') + "... ." + std::string(120, 'e'), 200), std::string(197, 'x'));
}

TEST(ReceivedName, CollisionNamesKeepTheExtension) {
  EXPECT_EQ(candidate_name("report.pdf", 1), "report.pdf");
  EXPECT_EQ(candidate_name("report.pdf", 2), "report (2).pdf");
  EXPECT_EQ(candidate_name("backup.old.log", 3), "backup.old (3).log");
  EXPECT_EQ(candidate_name(".profile", 2), ".profile (2)");
  // A long extension is dropped to make room for the number; what is left must still be a name of its own.
  const std::string stemless = ".." + std::string(198, 'x');
  EXPECT_EQ(candidate_name(stemless, 1000), ".." + std::string(191, 'x') + " (1000)");
  const std::string partial_stem = "a.tavrel-part." + std::string(185, 'e');
  EXPECT_EQ(candidate_name(partial_stem, 2), "a.tavrel-part." + std::string(182, 'e') + " (2)");
  for (const std::string& name : {stemless, partial_stem}) EXPECT_EQ(sanitize_peer_name(name), name);
  EXPECT_EQ(sanitize_place({"a", "b:c"}), (std::vector<std::string>{"a", "b_c"}));
  EXPECT_EQ(sanitize_place({"a", ".."}), std::nullopt);
}

}  // namespace
}  // namespace tavrel::files

#include <algorithm>

#include "common/base/process.hpp"
#include "common/base/text.hpp"
#include "common/env/session_log.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::env {
namespace {

std::vector<std::string> names_in(const Path& folder) {
  std::vector<std::string> names;
  const auto entries = list_folder(folder);
  for (const FolderEntry& entry : entries.value()) names.push_back(path_text(entry.name));
  std::ranges::sort(names);
  return names;
}

TEST(SessionLog, TheSettingChoosesTheFolder) {
  const std::optional<Path> fallback = Path("default");
  const std::tuple<std::optional<Path>, std::optional<Path>, std::optional<Path>> cases[] = {
      {std::nullopt, fallback, fallback},           {std::nullopt, std::nullopt, std::nullopt},
      {Path(" Off "), fallback, std::nullopt},      {Path("FALSE"), fallback, std::nullopt},
      {Path("0"), fallback, std::nullopt},          {Path("No"), fallback, std::nullopt},
      {Path(""), fallback, std::nullopt},           {Path(" \t"), fallback, std::nullopt},
      {Path("logs "), std::nullopt, Path("logs ")}, {Path("offline"), fallback, Path("offline")},
  };
  for (const auto& [setting, default_dir, folder] : cases) {
    EXPECT_EQ(session_log_dir(setting, default_dir), folder) << (setting ? path_text(*setting) : "unset");
  }
}

TEST(SessionLog, NamesCarryTheMomentTheProcessAndACount) {
  EXPECT_EQ(session_log_name("session-", 1796707030, 4242, 0), "session-20261208T051710Z-4242-0.log");
  EXPECT_EQ(session_log_name("viewer-", -1, 7, 4294967295), "viewer-19700101T000000Z-7-4294967295.log");
}

TEST(SessionLog, OpeningKeepsTheNewestAndLeavesOtherFiles) {
  const test::TempFolder folder;
  const Path logs = folder / "a" / "logs";
  ASSERT_EQ(test::outcome(create_folders(logs)), "ok");
  std::vector<std::string> kept;
  for (int day = 1; day <= 25; ++day) {
    const std::string name = std::format("session-202601{:02}T000000Z-1-0.log", day);
    ASSERT_EQ(test::outcome(write_file(logs / name, {})), "ok");
    if (day > 6) kept.push_back(name);
  }
  for (std::string_view other : {"session-notes.txt", "other.log"}) {
    ASSERT_EQ(test::outcome(write_file(logs / other, {})), "ok");
    kept.emplace_back(other);
  }

  auto first = open_session_log(logs, "session-");
  auto second = open_session_log(logs, "session-");
  ASSERT_TRUE(first && second);
  const std::string first_name = path_text(first->path.filename());
  const std::string second_name = path_text(second->path.filename());
  EXPECT_EQ(first->path, logs / first_name);
  // session-, a stamp of the form 20261208T051710Z, then this process.
  const std::string stamp = first_name.substr(8, 16);
  EXPECT_TRUE(first_name.starts_with("session-") && stamp[8] == 'T' && stamp[15] == 'Z' &&
              parse_number<uint64_t>(stamp.substr(0, 8)) && parse_number<uint64_t>(stamp.substr(9, 6)))
      << first_name;
  EXPECT_EQ(first_name.substr(24, first_name.rfind('-') + 1 - 24), std::format("-{}-", process_id()));
  // The count tells two files of one second apart.
  const auto count = [](const std::string& name) {
    return parse_number<uint32_t>(name.substr(name.rfind('-') + 1, name.size() - name.rfind('-') - 5)).value();
  };
  EXPECT_EQ(count(second_name), count(first_name) + 1);

  // The second opening pruned again: of the 25 old files it kept the newest 18, beside the first new one.
  kept.erase(kept.begin());
  kept.push_back(first_name);
  kept.push_back(second_name);
  std::ranges::sort(kept);
  EXPECT_EQ(names_in(logs), kept);
}

TEST(SessionLog, PruningKeepsWhatIsAskedFor) {
  const test::TempFolder folder;
  for (std::string_view name : {"b-2.log", "b-1.log", "b-3.log", "a-1.log"}) {
    ASSERT_EQ(test::outcome(write_file(folder / name, {})), "ok");
  }
  prune_logs(folder.path(), "b-", 3);
  EXPECT_EQ(names_in(folder.path()).size(), 4);
  prune_logs(folder.path(), "b-", 1);
  EXPECT_THAT(names_in(folder.path()), testing::ElementsAre("a-1.log", "b-3.log"));
  prune_logs(folder / "missing", "b-", 0);
}

TEST(SessionLog, FailsWhereNoFolderCanBe) {
  const test::TempFolder folder;
  ASSERT_EQ(test::outcome(write_file(folder / "taken", {})), "ok");
  EXPECT_FALSE(open_session_log(folder / "taken" / "logs", "session-"));
}

TEST(SessionLog, TheOutputAppendsWholeLines) {
  const test::TempFolder folder;
  auto opened = open_session_log(folder.path(), "session-");
  ASSERT_TRUE(opened);
  {
    constexpr log::Target kLog{"tavrel::env"};
    log::install(*log::Filter::parse("info"), {file_output(std::move(opened->file))});
    kLog.info("first", {{"n", 1}});
    kLog.debug("filtered");
    kLog.warn("second\nline");
    log::install({}, {});  // closes the file
  }
  const std::string text(text_of(read_file(opened->path).value()));
  const auto lines = split_lines(text);
  ASSERT_EQ(lines.size(), 2) << text;
  EXPECT_THAT(std::string(lines[0]), testing::EndsWith("  INFO tavrel::env: first n=1"));
  EXPECT_THAT(std::string(lines[1]), testing::EndsWith("  WARN tavrel::env: second\\nline"));
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST(HeldLog, GivesEachOutputItsOwnFormOfWhatWasHeld) {
  const HeldLog held;
  constexpr log::Target kLog{"tavrel::env"};
  log::install(*log::Filter::parse("info"), held.outputs());
  kLog.warn("settings: held", {{"path", "p"}});
  kLog.debug("filtered");
  log::install({}, {});

  std::string plain;
  std::string coloured;
  held.write_to({{[&](std::string_view line) { plain += line; }, false},
                 {[&](std::string_view line) { coloured += line; }, true}});
  EXPECT_THAT(plain, testing::EndsWith("  WARN tavrel::env: settings: held path=p\n"));
  EXPECT_EQ(std::ranges::count(plain, '\n'), 1);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_NE(coloured.find("\x1b["), std::string::npos);
  EXPECT_NE(coloured.find("settings: held path=p"), std::string::npos);
}

TEST(SessionLog, ABoundedOutputSaysOnceThatItStopsThenLeavesLinesOut) {
  std::string text;
  const log::Output bounded = bounded_output({[&](std::string_view line) { text += line; }}, 3 << 20);
  constexpr log::Target kLog{"vesk_media::pipeline"};
  log::install(*log::Filter::parse("info"), {bounded, bounded});  // copies share what was written
  const std::string build(1000, 'b');
  for (int reconnect = 0; reconnect < 4000; ++reconnect) {
    kLog.info("session: the host did not identify its build", {{"raw", build}});
  }
  log::install({}, {});
  EXPECT_LE(text.size(), (size_t{3} << 20) + 200);  // the last line is over the bound
  EXPECT_GT(text.size(), (size_t{3} << 20) - 2048);
  const auto lines = split_lines(text);
  EXPECT_THAT(
      std::string(lines.back()),
      testing::EndsWith("  WARN vesk_client: log: this session's log has reached 3 MiB; what follows is left out"));
  EXPECT_EQ(std::ranges::count_if(lines, [](std::string_view line) { return line.contains("has reached"); }), 1);
  EXPECT_EQ(lines.back().substr(0, 4), lines.front().substr(0, 4));  // the time, as on every line
}

}  // namespace
}  // namespace tavrel::env

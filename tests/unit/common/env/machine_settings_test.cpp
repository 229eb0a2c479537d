#include <filesystem>

#include "common/base/text.hpp"
#include "common/env/machine_settings.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::env {
namespace {

using test::ScopedVariable;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;
using testing::UnorderedElementsAre;

TEST(MachineSettings, TopLevelKeysBecomeSettings) {
  const auto parsed = parse_settings(R"(
Name = "  Desk one "
dscp = 46
gso = true
rate = 1.5
"a-b" = 1
"" = 2
tavrel_cc = "bbr"
VESK_Idle = 3
list = [1, 2]
when = 2026-12-08T05:17:10Z
day = 2026-12-08
[section]
inner = 1
)");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_THAT(parsed->values, UnorderedElementsAre(Pair("TAVREL_NAME", "  Desk one "), Pair("TAVREL_DSCP", "46"),
                                                   Pair("TAVREL_GSO", "true"), Pair("TAVREL_RATE", "1.5")));
  EXPECT_THAT(parsed->notes, ElementsAre(": a key is letters, digits and _ only",
                                         "VESK_Idle: write the setting's name without its prefix (idle)",
                                         "a-b: a key is letters, digits and _ only",
                                         "day: a datetime is not a setting's value (a string, number or boolean is)",
                                         "list: a array is not a setting's value (a string, number or boolean is)",
                                         "section: a table is not a setting's value (a string, number or boolean is)",
                                         "tavrel_cc: write the setting's name without its prefix (cc)",
                                         "when: a datetime is not a setting's value (a string, number or boolean is)"));
}

// A list is no setting, whatever it holds: the rest of the file still applies.
TEST(MachineSettings, ListsHoldingTextBeyondAsciiDrawOnlyTheirNote) {
  const auto parsed = parse_settings(
      "dscp = 46\n"
      "owners = [\"Zo\xC3\xAB\"]\n"
      "nested = [[\"\xC3\xA9\", '\xC3\xBC'], { name = \"\xC3\xB1\" }] # caf\xC3\xA9\n"
      "multi = [\n  '''\n  ] \xC3\xA9 \"\n''', # ] \xC3\xA9\n  \"\"\"\\\"\"\"\"\"\"\n]\n"
      "person = { name = \"Zo\xC3\xAB\" }\n"
      "label = \"caf\xC3\xA9 [\"\n"
      "name = \"Zo\xC3\xAB\"\n");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_THAT(parsed->values, UnorderedElementsAre(Pair("TAVREL_DSCP", "46"), Pair("TAVREL_LABEL", "caf\xC3\xA9 ["),
                                                   Pair("TAVREL_NAME", "Zo\xC3\xAB")));
  EXPECT_THAT(parsed->notes, ElementsAre("multi: a array is not a setting's value (a string, number or boolean is)",
                                         "nested: a array is not a setting's value (a string, number or boolean is)",
                                         "owners: a array is not a setting's value (a string, number or boolean is)",
                                         "person: a table is not a setting's value (a string, number or boolean is)"));
}

TEST(MachineSettings, NumbersReadAsTheirShortestText) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"2.0", "2"},
      {"1e3", "1000"},
      {"0.1", "0.1"},
      {"-0.25", "-0.25"},
      {"1e20", "100000000000000000000"},
      {"inf", "inf"},
      {"-inf", "-inf"},
      {"nan", "NaN"},
      {"-7", "-7"},
      {"0x1F", "31"},
      {"+12", "12"},
      {"1_000", "1000"},
      {"1e-7", "0.0000001"},
      {"9223372036854775807", "9223372036854775807"},
  };
  for (const auto& [value, text] : cases) {
    const auto parsed = parse_settings(std::format("x = {}", value));
    ASSERT_TRUE(parsed) << value;
    EXPECT_EQ(parsed->values.at("TAVREL_X"), text) << value;
  }
}

TEST(MachineSettings, LetterCaseMeetsInOneName) {
  const auto parsed = parse_settings("dscp = 1\nDSCP = 2\n");
  ASSERT_TRUE(parsed);
  EXPECT_THAT(parsed->values, UnorderedElementsAre(Pair("TAVREL_DSCP", "1")));  // "dscp" sorts after "DSCP"
  EXPECT_THAT(settings_keys({{"TAVREL_B", ""}, {"TAVREL_A", ""}, {"TAVREL_C", ""}}),
              ElementsAre("TAVREL_A", "TAVREL_B", "TAVREL_C"));
}

TEST(MachineSettings, RefusesWhatIsNotToml) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"dscp = \n", "line 1"},
      {"[`", "line 1"},  // a table header whose name begins with what no key begins with
      {"dscp = 46\n[[ #x]]\n", "line 2"},
      // Beyond ASCII outside strings and comments, where the reader's white-space test has no answer for it.
      {"\xC7\xBF", "line 1 column 1"},
      {"p=0\"\xC3\xBD", "line 1 column 5"},  // a quote inside a value opens no string
      {"d=1=\"\xEF\xB9\xBF", "line 1 column 6"},
      {"a = [\xC3\xA9]\n", "line 1"},  // beyond ASCII in a list, but in no string
      {"a = \"\"\"\\\xC3\xA9\"\"\"", "line 1 column 9"},
      {"a = \"\"\"x\\ \n  \xC3\xA9\"\"\"", "line 2 column 3"},
      {"a = \"\xC3\xA9\" # \xC3\xA9\nb = '''x\xC3\xA9''''' \xC3\xA9", "line 2 column 17"},
  };
  for (const auto& [text, where] : rows) {
    const auto parsed = parse_settings(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_THAT(parsed.error(), HasSubstr(where)) << text;
  }
  const auto inside = parse_settings("name = '''Zo\xC3\xAB''''' # caf\xC3\xA9\n");
  ASSERT_TRUE(inside) << inside.error();
  EXPECT_EQ(inside->values.at("TAVREL_NAME"), "Zo\xC3\xAB''");
}

class MachineSettingsFile : public testing::Test {
 protected:
  // The data folder lies in the test's own folder, and the environment names no file unless a test says so.
  Path data_folder() const { return program_files_ / "Tavrel" / "data"; }
  Path settings_path() const { return data_folder() / "settings.toml"; }

  void write_settings(std::string_view text) {
    ASSERT_EQ(test::outcome(create_folders(data_folder())), "ok");
    ASSERT_EQ(test::outcome(write_file(settings_path(), bytes_of(text))), "ok");
  }

  test::TempFolder program_files_;
  ScopedVariable program_w6432_{"ProgramW6432", path_text(program_files_.path())};
  ScopedVariable named_{"TAVREL_SETTINGS_FILE", std::nullopt};
  test::CapturedLog log_;
};

TEST_F(MachineSettingsFile, AMissingFileIsQuiet) {
  const MachineSettings settings = load_machine_settings();
  EXPECT_EQ(settings.path, settings_path());
  EXPECT_TRUE(settings.values.empty());
  EXPECT_EQ(log_.text().find("settings:"), std::string::npos) << log_.text();
}

TEST_F(MachineSettingsFile, AppliesWhatItNamesAndSaysSo) {
  write_settings("dscp = 46\n\"a-b\" = 1\ngso = true\n");
  const ScopedVariable named("TAVREL_SETTINGS_FILE", path_text(settings_path()));
  const MachineSettings settings = load_machine_settings();
  EXPECT_THAT(settings.values, UnorderedElementsAre(Pair("TAVREL_DSCP", "46"), Pair("TAVREL_GSO", "true")));
  EXPECT_EQ(log_.count(" WARN tavrel::env: settings: a line in the settings file was not used: a-b: a key is letters, "
                       "digits and _ only path="),
            1);
  EXPECT_EQ(log_.count(" INFO tavrel::env: settings: read the machine settings file (the environment wins over it) "
                       "path=" +
                       path_text(settings_path()) + " settings=[TAVREL_DSCP, TAVREL_GSO]\n"),
            1);
}

TEST_F(MachineSettingsFile, NothingAppliesFromAFileThatIsNotToml) {
  write_settings("dscp = [\n");
  const ScopedVariable named("TAVREL_SETTINGS_FILE", path_text(settings_path()));
  EXPECT_TRUE(load_machine_settings().values.empty());
  EXPECT_EQ(log_.count("ERROR tavrel::env: settings: the settings file is not valid TOML; nothing in it applies path="),
            1);
}

TEST_F(MachineSettingsFile, NothingAppliesFromAFileThatIsNotText) {
  write_settings("dscp = \"\xFF\"\n");
  const ScopedVariable named("TAVREL_SETTINGS_FILE", path_text(settings_path()));
  EXPECT_TRUE(load_machine_settings().values.empty());
  EXPECT_EQ(log_.count("ERROR tavrel::env: settings: the settings file is there and cannot be read; nothing in it "
                       "applies path="),
            1);
}

// In the data folder the file must be an administrator's, and no ordinary account may change it. The test's own
// file is not: under Wine its owner is this account; natively the world may write it.
TEST_F(MachineSettingsFile, AFileOthersCouldWriteAppliesOnlyWhenNamed) {
  write_settings("dscp = 46\n");
  std::filesystem::permissions(settings_path(), std::filesystem::perms::others_write,
                               std::filesystem::perm_options::add);
  EXPECT_TRUE(load_machine_settings().values.empty());
  EXPECT_EQ(log_.count("ERROR tavrel::env: settings: the settings file could have been written by somebody other "
                       "than an administrator; nothing in it applies path=" +
                       path_text(settings_path()) + " why="),
            1)
      << log_.text();

  const ScopedVariable named("TAVREL_SETTINGS_FILE", path_text(settings_path()));
  EXPECT_THAT(load_machine_settings().values, UnorderedElementsAre(Pair("TAVREL_DSCP", "46")));
}

}  // namespace
}  // namespace tavrel::env

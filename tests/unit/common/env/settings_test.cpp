#include <set>

#include "common/base/text.hpp"
#include "common/env/setting_rows.hpp"
#include "common/env/settings.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::env {
namespace {

TEST(Settings, EveryRowLandsInItsOwnField) {
  std::multiset<std::string> asked;
  const Settings read = Settings::read(
      [&](std::string_view name) {
        asked.emplace(name);
        return Settings::Text(std::string(name));
      },
      [&](std::string_view name) -> std::optional<Path> {
        asked.emplace(name);
        return to_path(name);
      });
  std::set<std::string_view> names;
  for (const SettingRow& row : kSettingRows) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " has two rows";
    EXPECT_TRUE(row.name.starts_with("TAVREL_")) << row.name;
    EXPECT_FALSE(row.meaning.empty()) << row.name;
    const bool fields = (row.text != nullptr) + (row.path != nullptr);
    if (row.text) {
      EXPECT_EQ(read.*row.text, row.name) << row.name << " shares its field";
    }
    if (row.path) {
      EXPECT_EQ(read.*row.path, to_path(row.name)) << row.name << " shares its field";
    }
    EXPECT_EQ(asked.count(std::string(row.name)), fields ? 1u : 0u) << row.name;
  }
}

TEST(Settings, HdrIsReadAsASwitchOnce) {
  const std::pair<std::string_view, std::optional<bool>> cases[] = {
      {"1", true},         {"On", true},       {"YES", true},         {"true", true},
      {"0", false},        {"no", false},      {"Off", false},        {"FALSE", false},
      {"2", std::nullopt}, {"", std::nullopt}, {" on", std::nullopt}, {"enabled", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    const Settings settings = Settings::of({{"TAVREL_HDR", text}});
    EXPECT_EQ(settings.hdr_switch, expected) << text;
    EXPECT_EQ(settings.hdr, std::string(text));  // any value, a switch or not, pins the menu's mark
  }
  EXPECT_EQ(Settings::of({}).hdr_switch, std::nullopt);
  EXPECT_EQ(Settings::of({}).hdr, std::nullopt);
}

}  // namespace
}  // namespace tavrel::env

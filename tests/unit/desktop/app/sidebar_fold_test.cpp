#include "common/base/text.hpp"
#include "desktop/app/sidebar_fold.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::app {
namespace {

using test::ScopedVariable;
using test::TempFolder;

TEST(SidebarFold, FoldingTheSidebarSavesOnlyItsOwnKey) {
  TempFolder roaming;
  const ScopedVariable appdata("APPDATA", path_text(roaming.path()));
  const Path file = roaming / "tavrel" / "client.json";
  ASSERT_TRUE(create_folders(file.parent_path()));
  const std::string_view before = R"({"last_org": "x", "max_fps": 30})";
  ASSERT_TRUE(write_file(file, {reinterpret_cast<const uint8_t*>(before.data()), before.size()}));
  auto copy = views::SettingsStore::person_file();
  toggle_orgs_collapsed(copy);
  EXPECT_EQ(copy.current().orgs_collapsed, true);
  EXPECT_EQ(copy.status(), std::nullopt);
  toggle_orgs_collapsed(copy);
  const auto reread = settings::Settings::from_json(*read_text_file(file));
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->orgs_collapsed, false);
  EXPECT_EQ(reread->last_org, "x");
  EXPECT_EQ(reread->max_fps, 30u);
}

TEST(SidebarFold, AFailedWriteKeepsTheOldCopyAndSaysWhere) {
  TempFolder roaming;
  const ScopedVariable appdata("APPDATA", path_text(roaming.path()));
  const Path file = roaming / "tavrel" / "client.json";
  ASSERT_TRUE(create_folders(file));  // a folder where the file should be cannot be read or replaced
  auto copy = views::SettingsStore::person_file();
  toggle_orgs_collapsed(copy);
  EXPECT_EQ(copy.current().orgs_collapsed, std::nullopt);
  ASSERT_TRUE(copy.status());
  EXPECT_TRUE(copy.status()->starts_with("Could not save to " + path_text(file) + ": ")) << *copy.status();
}

}  // namespace
}  // namespace tavrel::app

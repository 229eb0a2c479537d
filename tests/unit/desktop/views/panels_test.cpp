#include <gtest/gtest.h>

#include "desktop/views/layout.hpp"
#include "desktop/views/list_heading.hpp"
#include "desktop/views/logins_page.hpp"
#include "desktop/views/settings_page.hpp"

namespace tavrel::views {
namespace {

TEST(ListHeading, CountsAndButtons) {
  EXPECT_EQ(all_orgs_counts(3, 0), "3 signed in");
  EXPECT_EQ(all_orgs_counts(1, 2), "1 signed in, 2 to sign in again");
  using B = HeadingButton;
  EXPECT_EQ(heading_buttons(true, true, false), (std::vector<B>{B::LogOut, B::Refresh}));
  EXPECT_EQ(heading_buttons(false, false, false), (std::vector<B>{B::Remove}));
  EXPECT_TRUE(heading_buttons(false, true, false).empty());
  EXPECT_TRUE(heading_buttons(false, false, true).empty());
}

TEST(ListHeading, NoticesTexts) {
  EXPECT_EQ(deployments_address("https://https://portal.test"), "portal.test");
  EXPECT_EQ(adding_root_text("https://portal.test"), "Adding portal.test's root to Tavrel's trust list...");
  EXPECT_EQ(login_ended_texts("Acme", std::nullopt, false),
            (std::vector<std::string>{"Your login to Acme has ended."}));
  EXPECT_EQ(login_ended_texts("Acme", "The portal ended it.", true),
            (std::vector<std::string>{"Your login to Acme has ended.", "The portal ended it.",
                                      "Your other logins are still logged in."}));
  EXPECT_EQ(desktops_count(4), "4 desktops");
}

TEST(Layout, WidthsSwitchAtTheirEdges) {
  EXPECT_FALSE(rows_are_wide(619));
  EXPECT_TRUE(rows_are_wide(620));
  EXPECT_FALSE(settings_are_wide(699));
  EXPECT_TRUE(settings_are_wide(700));
  EXPECT_EQ(filter_box_width(100), 140);
  EXPECT_EQ(filter_box_width(500), 300);
  EXPECT_EQ(filter_box_width(2000), 420);
  EXPECT_EQ(login_name_width(100), 140);
  EXPECT_EQ(login_name_width(500), 200);
  EXPECT_EQ(login_name_width(1000), 260);
}

TEST(SettingsPage, WorkingValuesHaveTheirDefaults) {
  const WorkingValues values = WorkingValues::of({});
  EXPECT_EQ(values.max_fps, 30u);
  EXPECT_EQ(values.max_monitors, 1);
  EXPECT_FALSE(values.play_in_background);
  EXPECT_TRUE(values.keep_sign_in);
}

TEST(SettingsPage, AChangeSetsOnlyTheKeysThatChanged) {
  settings::Settings on_disk;
  const WorkingValues before = WorkingValues::of(on_disk);
  EXPECT_FALSE(working_change(before, before));

  WorkingValues after = before;
  after.max_fps = 60;
  after.play_in_background = true;
  // Written by a viewer between the frame's read and the page's write.
  on_disk.hdr = true;
  (*working_change(before, after))(on_disk);
  EXPECT_EQ(on_disk.max_fps, 60u);
  EXPECT_EQ(on_disk.mute_unfocused, false);
  EXPECT_EQ(on_disk.hdr, true);
  EXPECT_EQ(on_disk.max_monitors, std::nullopt);
  EXPECT_EQ(on_disk.keep_sign_in, std::nullopt);
  EXPECT_EQ(on_disk.codec, std::nullopt);
}

}  // namespace
}  // namespace tavrel::views

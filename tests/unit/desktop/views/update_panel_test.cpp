#include <gtest/gtest.h>

#include "desktop/views/update_panel.hpp"

namespace tavrel::views {
namespace {

using S = update::UpdateState;

std::vector<std::string> labels(const PanelLook& look) {
  std::vector<std::string> out;
  for (const auto& button : look.buttons) out.push_back(button.label);
  return out;
}

using Labels = std::vector<std::string>;

TEST(UpdatePanel, ButtonsOfEachStateInBannerAndAbout) {
  const S available{S::Available{"1.1.0", "https://example.com/get", "Notes", {}}};
  EXPECT_EQ(labels(panel_look(available, false, false, false)), (Labels{"Download", "Show notes", "Not now"}));
  EXPECT_EQ(labels(panel_look(available, true, false, false)), (Labels{"Download", "Show notes"}));
  const auto pointing = panel_look(available, true, true, false);
  EXPECT_EQ(labels(pointing), (Labels{"Open the download", "Show notes"}));
  EXPECT_EQ(std::get<UpdateAction::OpenDownload>(pointing.buttons[0].action.what).link, "https://example.com/get");

  const S blank_notes{S::Available{"1.1.0", "https://example.com/get", " \n ", {}}};
  EXPECT_EQ(labels(panel_look(blank_notes, true, false, false)), (Labels{"Download"}));

  EXPECT_EQ(labels(panel_look({S::Ready{"1.1.0", true}}, false, false, false)), (Labels{"Restart", "Later"}));
  EXPECT_EQ(labels(panel_look({S::Ready{"1.1.0", false}}, true, false, false)), (Labels{"Install and restart"}));
  const S failed{S::DownloadFailed{"1.1.0", "gone", false}};
  EXPECT_EQ(labels(panel_look(failed, false, false, false)), (Labels{"Try again", "Not now"}));
  EXPECT_TRUE(panel_look(failed, false, false, false).warn);
  EXPECT_EQ(labels(panel_look({S::InstallFailed{"1.1.0", "no", false}}, true, false, false)), (Labels{"Try again"}));
  EXPECT_TRUE(panel_look({S::UpToDate{}}, true, false, false).buttons.empty());
}

TEST(UpdatePanel, ProgressAndCancel) {
  const auto unknown = panel_look({S::Downloading{"1.1.0", 500, std::nullopt, false}}, false, false, false);
  EXPECT_EQ(unknown.progress, 0.f);
  EXPECT_FALSE(unknown.progress_known);
  EXPECT_EQ(labels(unknown), (Labels{"Cancel"}));
  const auto known = panel_look({S::Downloading{"1.1.0", 900, 600, false}}, false, false, false);
  EXPECT_EQ(known.progress, 1.f);
  EXPECT_TRUE(panel_look({S::Downloading{"1.1.0", 1, 4, true}}, false, false, false).buttons.empty());
}

TEST(UpdatePanel, RestartSentenceMentionsOpenSessions) {
  EXPECT_EQ(panel_look({S::Ready{"1.1.0", true}}, false, false, true).restart,
            "Restarting closes Tavrel and your open sessions, and opens the new version.");
  EXPECT_EQ(panel_look({S::Ready{"1.1.0", true}}, false, false, false).restart,
            "Restarting closes Tavrel and opens the new version.");
  EXPECT_EQ(panel_look({S::Ready{"1.1.0", false}}, false, false, true).restart,
            "Installing closes Tavrel and your open sessions; Tavrel starts again when it is done.");
  EXPECT_EQ(panel_look({S::Ready{"1.1.0", false}}, false, false, false).restart,
            "Installing closes Tavrel; it starts again when it is done.");
}

TEST(UpdatePanel, CheckWaitsForWorkUnderWay) {
  EXPECT_FALSE(check_enabled({S::Checking{}}));
  EXPECT_FALSE(check_enabled({S::Downloading{}}));
  EXPECT_TRUE(check_enabled({S::CheckFailed{"x"}}));
  EXPECT_TRUE(check_enabled({S::NotChecked{}}));
}

class QuietUpdater final : public update::Updater {
 public:
  Result<std::optional<update::Release>> check() override { return std::optional<update::Release>(); }
  Result<bool> download(const update::Release&, const update::ProgressSink&, const std::atomic<bool>&) override {
    return false;
  }
  Result<> start(const update::Release&, bool) override { return {}; }
  void discard() override {}
};

TEST(UpdatePanel, CarryingOutKeepsNotesForTheWindowAndForgetsADismissal) {
  update::UpdateCenter center(std::make_shared<QuietUpdater>(), false, [] {});
  const auto outcome = carry_out(center, {UpdateAction::ShowNotes{"1.1.0", "Faster."}}, Instant{});
  ASSERT_TRUE(outcome.notes);
  EXPECT_EQ(outcome.notes->notes, "Faster.");
  EXPECT_FALSE(outcome.close_window);
  // A refused link only goes to the log.
  EXPECT_FALSE(carry_out(center, {UpdateAction::OpenDownload{"file:///c:/x.exe"}}, Instant{}).close_window);
  carry_out(center, {UpdateAction::CheckNow{}}, Instant{});
  EXPECT_EQ(center.dismissed(), std::nullopt);
  EXPECT_TRUE(center.next_check());
}

}  // namespace
}  // namespace tavrel::views

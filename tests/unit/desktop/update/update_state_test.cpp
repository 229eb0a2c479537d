#include <gtest/gtest.h>

#include "desktop/update/update_state.hpp"

namespace tavrel::update {
namespace {

using S = UpdateState;

TEST(UpdateStatusText, SaysWhereThingsStand) {
  struct Case {
    UpdateState state;
    bool not_installed;
    std::string_view text;
  };
  const Case cases[] = {
      {{S::NotChecked{}}, false, "Tavrel has not checked for updates yet."},
      {{S::Checking{}}, false, "Checking for updates..."},
      {{S::UpToDate{}}, false, "Tavrel is up to date."},
      {{S::CheckFailed{"no answer"}}, false, "Could not check for updates: no answer"},
      {{S::Available{"1.1.0", "https://x", {}, {}}}, false, "Tavrel 1.1.0 is available."},
      {{S::Available{"1.1.0", "https://x", {}, 42'500'000}}, false, "Tavrel 1.1.0 is available. (42.5 MB)"},
      {{S::Available{"1.1.0", "https://x", {}, 42'500'000}},
       true,
       "Tavrel 1.1.0 is available. This copy was not installed by Tavrel's installer, so it cannot update itself."},
      {{S::Downloading{"1.1.0", 1'500'000, 3'000'000, false}}, false, "Downloading Tavrel 1.1.0... 1.5 of 3.0 MB"},
      {{S::Downloading{"1.1.0", 1'500'000, {}, false}}, false, "Downloading Tavrel 1.1.0... 1.5 MB"},
      {{S::Downloading{"1.1.0", 1'500'000, 0, false}}, false, "Downloading Tavrel 1.1.0... 1.5 MB"},
      {{S::Downloading{"1.1.0", 3, 4, true}}, false, "Updating Tavrel to 1.1.0... 75%"},
      {{S::Downloading{"1.1.0", 9, 4, true}}, false, "Updating Tavrel to 1.1.0... 100%"},
      {{S::Downloading{"1.1.0", 9, {}, true}}, false, "Updating Tavrel to 1.1.0... 0%"},
      {{S::Ready{"1.1.0", false}}, false, "Tavrel 1.1.0 is downloaded and verified."},
      {{S::Ready{"1.1.0", true}}, false, "Tavrel 1.1.0 is installed. Restart Tavrel to use it."},
      {{S::DownloadFailed{"1.1.0", "bad signature", false}}, false, "Tavrel 1.1.0 did not download: bad signature"},
      {{S::DownloadFailed{"1.1.0", "disk full", true}}, false, "Tavrel 1.1.0 did not install: disk full"},
      {{S::InstallFailed{"1.1.0", "denied", false}}, false, "Tavrel 1.1.0 could not be installed: denied"},
      {{S::InstallFailed{"1.1.0", "denied", true}}, false, "Tavrel 1.1.0 could not be started: denied"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.state.status_text(c.not_installed), c.text);
}

}  // namespace
}  // namespace tavrel::update

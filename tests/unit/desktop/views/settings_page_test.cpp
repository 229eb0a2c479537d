#include <gtest/gtest.h>

#include "desktop/account/orgs.hpp"
#include "desktop/trust/trust_state.hpp"
#include "desktop/views/settings_page.hpp"
#include "unit/desktop/account/scripted_portal.hpp"

namespace tavrel::views {
namespace {

using account::test::ManualClock;
using account::test::ScriptedPortal;

struct Logins {
  account::Orgs orgs{[] { return std::make_shared<ScriptedPortal>(); }, std::make_shared<ManualClock>()};
  Logins() { orgs.restore({}, {"https://portal.test acme ann", "https://portal.test acme bob"}, std::nullopt, false); }
  std::vector<std::string> order() const {
    std::vector<std::string> keys;
    for (const auto& login : orgs.logins()) keys.push_back(login.login()->subject);
    return keys;
  }
};

TEST(SettingsPage, Texts) {
  EXPECT_EQ(section_caption(0), "DISPLAY");
  EXPECT_EQ(section_caption(kDeploymentsSection), "DEPLOYMENTS");
  EXPECT_EQ(section_caption(7), "DISPLAY");
  EXPECT_EQ(logins_caption(3), "Every login Tavrel keeps on this computer: 3 of 10. The sidebar follows this order.");
  settings::Settings s;
  EXPECT_EQ(download_folder_text(s), "Your Downloads folder");
  s.download_folder = "D:\\Incoming";
  EXPECT_EQ(download_folder_text(s), "D:\\Incoming");
  EXPECT_EQ(fingerprint_text("ab01ff"), "SHA-256 ab:01:ff");
  EXPECT_EQ(vouch_text({"https://portal.test:8443/ca.pem", {}}),
            "portal.test:8443, fetched over HTTPS, vouches for this certificate authority:");

  using settings::capabilities::Verdict;
  const struct {
    settings::capabilities::Row row;
    std::string_view shown;
  } rows[] = {
      {{"HEVC", "hardware", Verdict::Yes}, "Yes  (hardware)"},
      {{"AV1", "", Verdict::No}, "No"},
      {{"GPU", "WARP", Verdict::Info}, "WARP"},
      // The viewer's own words are not said twice.
      {{"10-bit", "no: 10-bit and HDR10 are not requested", Verdict::No}, "No  (10-bit and HDR10 are not requested)"},
      {{"HEVC 10-bit", "yes (Main10)", Verdict::Yes}, "Yes  (Main10)"},
      {{"10-bit picture", "yes", Verdict::Yes}, "Yes"},
      {{"4:4:4", "never: the host sends 4:2:0", Verdict::No}, "No  (never: the host sends 4:2:0)"},
      {{"Name", "nobody", Verdict::No}, "No  (nobody)"},
  };
  for (const auto& [row, shown] : rows) EXPECT_EQ(probe_value_text(row), shown) << row.name;
}

TEST(SettingsPage, AFingerprintBreaksBetweenPairsIntoEvenLinesUnderItsFirstPair) {
  const std::string sha256 = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  const std::string pad(8, ' ');
  const struct {
    size_t columns;
    std::string lines;
  } rows[] = {
      {103, fingerprint_text(sha256)},
      {102, "SHA-256 00:01:02:03:04:05:06:07:08:09:0a:0b:0c:0d:0e:0f:\n" + pad +
                "10:11:12:13:14:15:16:17:18:19:1a:1b:1c:1d:1e:1f"},
      {40, "SHA-256 00:01:02:03:04:05:06:07:\n" + pad + "08:09:0a:0b:0c:0d:0e:0f:\n" + pad +
               "10:11:12:13:14:15:16:17:\n" + pad + "18:19:1a:1b:1c:1d:1e:1f"},
  };
  for (const auto& row : rows) EXPECT_EQ(fingerprint_lines(sha256, row.columns), row.lines) << row.columns;
  // Narrower than one pair, or an odd count that does not halve evenly: nothing is lost.
  EXPECT_EQ(fingerprint_lines("ab01ff", 4), "SHA-256 ab:\n" + pad + "01:\n" + pad + "ff");
  EXPECT_EQ(fingerprint_lines("ab01ff", 15), "SHA-256 ab:01:\n" + pad + "ff");
}

TEST(SettingsPage, FilesRowsWriteOnlyTheirKey) {
  settings::Settings s;
  s.hdr = true;
  s.download_folder = "D:\\Old";
  clipboard_change(settings::ClipboardSharing::FromDesktop)(s);
  EXPECT_EQ(s.clipboard, settings::ClipboardSharing::FromDesktop);
  EXPECT_EQ(s.download_folder, "D:\\Old");
  download_folder_change(std::filesystem::path(u8"D:\\Pièces"))(s);
  EXPECT_EQ(s.download_folder, "D:\\Pièces");
  default_folder_change()(s);
  EXPECT_EQ(s.download_folder, std::nullopt);
  EXPECT_EQ(s.hdr, true);
}

TEST(SettingsPage, AutomaticCodecRemovesTheKey) {
  settings::Settings s;
  s.codec = "hevc";
  WorkingValues after = WorkingValues::of(s);
  after.codec.reset();
  (*working_change(WorkingValues::of(s), after))(s);
  EXPECT_EQ(s.codec, std::nullopt);
}

TEST(SettingsPage, NotKeepingSignInsForgetsThemBeforeTheFileSaysSo) {
  for (const bool keep : {false, true}) {
    Logins l;
    l.orgs.set_keep_between_runs(!keep);
    std::vector<std::string> steps;
    Notes notes;
    const SettingsHands hands{l.orgs, [&] { steps.push_back("forget"); },
                              [&](const settings::Change&) {
                                steps.push_back("write");
                                return false;
                              },
                              notes};
    SettingsChoices choices;
    choices.keep_sign_in = keep;
    choices.writes.push_back([](settings::Settings&) {});
    EXPECT_FALSE(carry_out_settings(choices, hands));
    const std::vector<std::string> expected =
        keep ? std::vector<std::string>{"write"} : std::vector<std::string>{"forget", "write"};
    EXPECT_EQ(steps, expected);
    for (const auto& login : l.orgs.logins()) EXPECT_EQ(login.keep_between_runs(), keep);
  }
}

TEST(SettingsPage, LoginButtonsMoveAndOnlyBackOrSigningInShowsTheList) {
  Logins l;
  Notes notes;
  const SettingsHands hands{l.orgs, [] {}, [](const settings::Change&) { return true; }, notes};
  SettingsChoices choices;
  choices.login = LoginAction{LoginAction::Kind::Down, 0};
  EXPECT_FALSE(carry_out_settings(choices, hands));
  EXPECT_EQ(l.order(), (std::vector<std::string>{"bob", "ann"}));
  // A row that went away in between does nothing.
  choices.login = LoginAction{LoginAction::Kind::Up, 5};
  EXPECT_FALSE(carry_out_settings(choices, hands));
  EXPECT_EQ(l.order(), (std::vector<std::string>{"bob", "ann"}));
  choices = {};
  choices.back = true;
  EXPECT_TRUE(carry_out_settings(choices, hands));
  EXPECT_TRUE(notes.empty());
}

TEST(SettingsPage, CancellingAFetchedRootDropsIt) {
  trust::TrustState state(nullptr);
  state.pending = trust::FetchedRoots{"https://portal.test/ca.pem", {}};
  state.show_pending = true;
  carry_out_trust(state, {TrustChoice::CancelPending{}});
  EXPECT_FALSE(state.pending);
  EXPECT_FALSE(state.show_pending);
}

}  // namespace
}  // namespace tavrel::views

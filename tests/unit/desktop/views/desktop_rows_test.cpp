#include <gtest/gtest.h>

#include "desktop/views/desktop_cards.hpp"
#include "desktop/views/desktop_rows.hpp"

namespace tavrel::views {
namespace {

portal::Desktop desktop(bool online, std::optional<portal::InUse> session = {}, std::string backend = "tavrel") {
  return {"h-1", std::nullopt, "Build box", std::move(backend), online, std::move(session)};
}

settings::Connection saved_entry() {
  settings::Connection saved;
  saved.id = "c-1";
  saved.name = "My build box";
  return saved;
}

TEST(DesktopRows, ChipAndTextFollowTheFirstRuleThatApplies) {
  struct Case {
    portal::Desktop desktop;
    std::vector<std::string> running;
    std::optional<std::string> in_flight;
    ChipState chip;
    std::string_view text;
  };
  const std::vector<Case> cases = {
      {desktop(true), {}, {}, ChipState::Idle, "Online"},
      {desktop(true), {}, "h-1", ChipState::Connecting, "Online"},
      {desktop(false), {}, "h-1", ChipState::Connecting, "Offline"},
      {desktop(false), {}, {}, ChipState::Offline, "Offline"},
      {desktop(false), {"h-1"}, "h-1", ChipState::Connected, "Connected here"},
      {desktop(true, portal::InUse{true, "browser", false}), {}, {}, ChipState::InUseByYou, "Open in a browser"},
      {desktop(true, portal::InUse{true, "browser", true}), {}, {}, ChipState::Connecting, "Connecting"},
      {desktop(true, portal::InUse{true, "client", false}), {}, {}, ChipState::InUseByYou, "In use by you"},
      {desktop(true, portal::InUse{false, "", true}), {}, {}, ChipState::Connecting, "In use"},
      {desktop(true, portal::InUse{false, "", false}), {}, {}, ChipState::InUse, "In use"},
      {desktop(true, portal::InUse{false, "", false}), {}, "h-1", ChipState::Connecting, "In use"},
  };
  for (const Case& c : cases) {
    const RowLook look = row_look({&c.desktop, nullptr}, c.running, c.in_flight);
    EXPECT_EQ(look.chip, c.chip) << c.text;
    EXPECT_EQ(look.state_text, c.text);
  }
}

TEST(DesktopRows, EngineNameAndLabel) {
  const auto dcv = desktop(true, {}, "dcv");
  const auto capital = desktop(true, {}, "DCV");
  const auto saved = saved_entry();
  EXPECT_EQ(row_look({&dcv, nullptr}, {}, {}).engine, "Amazon DCV");
  EXPECT_EQ(row_look({&capital, nullptr}, {}, {}).engine, "Tavrel");
  const RowLook look = row_look({&dcv, &saved}, {}, {});
  EXPECT_EQ(look.name, "My build box");
  EXPECT_EQ(look.accessible_label, "My build box, Online");
  EXPECT_EQ(look.note_key, NoteKey::of_entry("c-1"));
  EXPECT_NE(look.identity, row_look({nullptr, &saved}, {}, {}).identity);
}

TEST(DesktopRows, ASavedEntryRunsHereOnlyOnceItKnowsItsMachine) {
  auto saved = saved_entry();
  const std::vector<std::string> running{"h-1"};
  EXPECT_EQ(row_look({nullptr, &saved}, running, {}).state_text, "Saved");
  saved.host_id = "h-1";
  const RowLook look = row_look({nullptr, &saved}, running, {});
  EXPECT_EQ(look.chip, ChipState::Connected);
  EXPECT_EQ(look.state_text, "Connected");
  // Opening it still asks to connect: the window brings the running one forward.
  EXPECT_TRUE(std::holds_alternative<RowAction::Connect>(activation({nullptr, &saved}, look, {}).what));
}

TEST(DesktopRows, OpeningAListedDesktopShowsConnectsTheEntryOrAsksThePortal) {
  const auto listed = desktop(true);
  const auto saved = saved_entry();
  const std::vector<std::string> running{"h-1"};
  const auto show = activation({&listed, &saved}, row_look({&listed, &saved}, running, {}), 2);
  EXPECT_EQ(std::get<RowAction::Show>(show.what).host, "h-1");
  EXPECT_EQ(std::get<RowAction::Show>(show.what).name, "My build box");
  const auto connect = activation({&listed, &saved}, row_look({&listed, &saved}, {}, {}), 2);
  EXPECT_EQ(std::get<RowAction::Connect>(connect.what).saved.id, "c-1");
  const auto portal_connect = activation({&listed, nullptr}, row_look({&listed, nullptr}, {}, {}), 2);
  EXPECT_EQ(std::get<RowAction::ConnectPortal>(portal_connect.what).login, 2u);
}

TEST(DesktopRows, AnEntrySavedBeforeARenameConnectsToTheDesktopByItsNewId) {
  auto renamed = desktop(true);
  renamed.former_id = "h-old";
  for (const auto& [named, asked] : {std::pair{"h-old", "h-1"}, {"h-1", "h-1"}, {"pool", "pool"}}) {
    auto saved = saved_entry();
    saved.desktop = named;
    const auto connect = activation({&renamed, &saved}, row_look({&renamed, &saved}, {}, {}), 0);
    EXPECT_EQ(std::get<RowAction::Connect>(connect.what).saved.desktop, asked) << named;
  }
}

TEST(DesktopRows, OnlyTheFirstActionOfAPassIsKept) {
  ActionSlot slot;
  offer(slot, {RowAction::Show{"h-1", "a"}});
  offer(slot, {RowAction::Show{"h-2", "b"}});
  EXPECT_EQ(std::get<RowAction::Show>(slot->what).host, "h-1");
}

TEST(DesktopRows, AlreadyOpenNeedsAKnownHostAndSaysWhetherItCameForward) {
  const std::vector<std::optional<std::string>> hosts{std::nullopt, "h-2", "h-1", "h-1"};
  EXPECT_EQ(open_session(hosts, "h-1"), 2u);
  EXPECT_EQ(open_session(hosts, "h-3"), std::nullopt);
  EXPECT_EQ(open_session(std::vector<std::optional<std::string>>{std::nullopt}, ""), std::nullopt);
  EXPECT_EQ(already_open_note("Box", true).text,
            "Box is already open, so its window was brought to the front instead of opening another.");
  EXPECT_EQ(already_open_note("Box", false).text,
            "Box is already open in another window. To start again, close that session first.");
  EXPECT_FALSE(already_open_note("Box", false).warn);
}

std::vector<std::string> labels(const std::vector<CardButton>& buttons) {
  std::vector<std::string> out;
  for (const auto& button : buttons) out.push_back(button.label);
  return out;
}

TEST(DesktopCards, ButtonsFollowFlightRunningAndSavedEntry) {
  const auto listed = desktop(true);
  const auto saved = saved_entry();
  RowLook look = row_look({&listed, nullptr}, {}, {});
  EXPECT_EQ(labels(portal_card_buttons(look, listed, nullptr, 0)), (std::vector<std::string>{"Connect", "Save"}));
  look = row_look({&listed, &saved}, {}, "h-1");
  EXPECT_EQ(labels(portal_card_buttons(look, listed, &saved, 0)), (std::vector<std::string>{"Edit"}));
  look = row_look({&listed, &saved}, std::vector<std::string>{"h-1"}, {});
  const auto buttons = portal_card_buttons(look, listed, &saved, 0);
  EXPECT_EQ(labels(buttons), (std::vector<std::string>{"Show", "Edit"}));
  EXPECT_TRUE(std::holds_alternative<RowAction::Show>(buttons[0].action.what));
  EXPECT_TRUE(std::holds_alternative<RowAction::Edit>(buttons[1].action.what));
  EXPECT_EQ(labels(saved_card_buttons(row_look({nullptr, &saved}, {}, {}), saved)),
            (std::vector<std::string>{"Connect", "Edit"}));
}

TEST(DesktopCards, DetailLineOfASavedEntry) {
  struct Case {
    std::optional<std::string> portal;
    std::string desktop, broker;
    std::string_view line;
  };
  const Case cases[] = {
      {"https://https://portal.test", "ignored", "ignored:1", "portal.test"},
      {std::nullopt, "desk-7", "127.0.0.1:7000", "desk-7  |  127.0.0.1:7000"},
      {std::nullopt, "", "127.0.0.1:7000", "127.0.0.1:7000"},
      {std::nullopt, "", "", ""},
  };
  for (const Case& c : cases) {
    settings::Connection saved;
    saved.portal = c.portal;
    saved.desktop = c.desktop;
    saved.broker = c.broker;
    EXPECT_EQ(saved_detail_line(saved), c.line);
  }
}

TEST(DesktopCards, LastUsedText) {
  constexpr uint64_t kNow = 10'000'000'000;
  EXPECT_EQ(last_used_text(UnixMs(0), UnixMs(kNow)), "");
  EXPECT_EQ(last_used_text(UnixMs(kNow - 5'000), UnixMs(kNow)), "Used just now");
  EXPECT_EQ(last_used_text(UnixMs(kNow + 5'000), UnixMs(kNow)), "Used just now");
  EXPECT_EQ(last_used_text(UnixMs(kNow - 7 * 60'000), UnixMs(kNow)), "Used 7 min ago");
  EXPECT_EQ(last_used_text(UnixMs(kNow - 3 * 3'600'000), UnixMs(kNow)), "Used 3 h ago");
  EXPECT_EQ(last_used_text(UnixMs(kNow - 30 * 3'600'000), UnixMs(kNow)), "Used yesterday");
  EXPECT_EQ(last_used_text(UnixMs(kNow - 5 * 86'400'000), UnixMs(kNow)), "Used 5 days ago");
}

}  // namespace
}  // namespace tavrel::views

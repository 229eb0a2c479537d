#include <gmock/gmock.h>

#include "viewer/window/window_title.hpp"

namespace tavrel::window {
namespace {

using namespace std::chrono_literals;

TEST(WindowTitle, NamesTheDesktopShown) {
  using Name = std::optional<std::string>;
  const std::tuple<Name, Name, std::string> cases[] = {
      {std::nullopt, std::nullopt, "Tavrel"},                // a ticket without a display name
      {std::nullopt, "desk-7", "Tavrel - desk-7"},           // the connect form
      {" \t\n", "desk-7", "Tavrel - desk-7"},                // a blank name counts as none
      {"  Office PC ", "desk-7", "Tavrel - Office PC"},      // trimmed at both ends, not replaced
      {"a\tb\nc\u0085d", std::nullopt, "Tavrel - a b c d"},  // controls inside become one space each
      {std::nullopt, "   ", "Tavrel"},
  };
  for (const auto& [name, desktop, title] : cases) {
    EXPECT_EQ(build_window_title(name, desktop), title) << name.value_or("(none)");
  }
}

TEST(SessionStatusText, SaysWhatTheSessionIsDoing) {
  const std::pair<session::SessionStatus, std::optional<std::string>> cases[] = {
      {session::Connecting{}, "connecting\u2026"},
      {session::Connected{}, std::nullopt},
      {session::Reconnecting{.attempt = 2, .elapsed = 10s, .limit = 75s, .delay = 1600ms},
       "reconnecting\u2026 (attempt 2, retrying in 2s, giving up in 1m05s)"},
      {session::Reconnecting{.attempt = 9, .elapsed = 80s, .limit = 75s, .delay = 0ms},
       "reconnecting\u2026 (attempt 9, retrying in 0s, giving up in 0s)"},
      {session::GaveUp{"the host ended the session"}, "gave up: the host ended the session"},
      // A reason that a peer's text made long is held to a line of the title.
      {session::GaveUp{std::string(2000, 'h')}, "gave up: " + std::string(512, 'h') + " [cut: 2000 bytes in all]"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(session_status_text(status), text);
}

TEST(TitleKeeper, DecoratesWhileThereIsSomethingToSayAndRestoresOnce) {
  TitleKeeper keeper("Tavrel - desk");
  EXPECT_EQ(keeper.decide({.status = "connecting\u2026", .spinner = "/"}), "Tavrel - desk - / connecting\u2026");
  EXPECT_EQ(keeper.decide({}), "Tavrel - desk");
  EXPECT_EQ(keeper.decide({}), std::nullopt) << "an undecorated title is left alone";
  // A session that could not start shows why, not a status.
  EXPECT_EQ(keeper.decide({.error = "could not start the session's thread"}),
            "Tavrel - desk - could not start the session's thread");
  EXPECT_EQ(keeper.decide({.error = std::string(600, 'e')}),
            "Tavrel - desk - " + std::string(512, 'e') + " [cut: 600 bytes in all]");
  EXPECT_EQ(keeper.decide({.fps_in_title = true, .frames_presented = 90, .elapsed = 1500ms}), "Tavrel - desk - 60 fps");
}

TEST(Spinner, TurnsOnceASecond) {
  const Instant start = Clock::now();
  const std::string_view first = spinner_char(start);
  std::string turn;
  for (auto at : {0ms, 250ms, 500ms, 750ms, 1000ms}) turn += spinner_char(start + at);
  EXPECT_EQ(turn.size(), 5u);
  EXPECT_EQ(turn.substr(0, 1), first);
  EXPECT_EQ(turn.front(), turn.back());
  EXPECT_EQ(std::string(turn.substr(0, 4)).find_first_not_of("|/-\\"), std::string::npos);
}

}  // namespace
}  // namespace tavrel::window

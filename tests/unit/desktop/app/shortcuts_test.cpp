#include <gmock/gmock.h>

#include "desktop/app/shortcuts.hpp"

namespace tavrel::app {
namespace {

TEST(Shortcuts, ChordsBecomeCommands) {
  const struct {
    Chord chord;
    bool typing;
    std::optional<Chosen> chosen;
  } cases[] = {
      {{'b', true}, false, Chosen{Command::ToggleSidebar}},
      {{'k', true}, true, Chosen{Command::Switcher}},
      {{'0', true}, false, Chosen{Command::SelectAll}},
      {{'1', true}, false, Chosen{Command::SelectLogin, 0}},
      {{'9', true}, true, Chosen{Command::SelectLogin, 8}},
      {{',', true}, false, Chosen{Command::Settings}},
      {{'/', false}, false, Chosen{Command::FocusFilter}},
      {{'/', false}, true, std::nullopt},  // a slash typed into a box is text
      {{'b', false}, false, std::nullopt},
      {{'x', true}, false, std::nullopt},
      {{Chord::F1, false}, true, Chosen{Command::ShortcutList}},
      {{Chord::Escape, false}, true, Chosen{Command::Back}},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(command_for(row.chord, row.typing), row.chosen) << static_cast<uint32_t>(row.chord.key);
  }
}

}  // namespace
}  // namespace tavrel::app

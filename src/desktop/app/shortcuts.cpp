#include "desktop/app/shortcuts.hpp"

#include <array>

namespace tavrel::app {
namespace {

constexpr std::array kShortcuts{
    Shortcut{"Ctrl+K", "Switch to an organization, or find a desktop", Command::Switcher},
    Shortcut{"Ctrl+B", "Fold or open the sidebar", Command::ToggleSidebar},
    Shortcut{"Ctrl+0", "All organizations", Command::SelectAll},
    Shortcut{"Ctrl+1 to Ctrl+9", "The login at that place in the sidebar", Command::SelectLogin},
    Shortcut{"/", "Filter the desktops", Command::FocusFilter},
    Shortcut{"Ctrl+,", "Settings", Command::Settings},
    Shortcut{"Esc", "Back to the connections, or close a dialog", Command::Back},
    Shortcut{"F1", "This list", Command::ShortcutList},
};

}  // namespace

std::span<const Shortcut> shortcut_list() { return kShortcuts; }

std::optional<Chosen> command_for(Chord chord, bool typing) {
  if (chord.key == Chord::F1) return Chosen{Command::ShortcutList};
  if (chord.key == Chord::Escape) return Chosen{Command::Back};
  if (!chord.ctrl) {
    if (chord.key == '/' && !typing) return Chosen{Command::FocusFilter};
    return std::nullopt;
  }
  switch (chord.key) {
    case 'b':
      return Chosen{Command::ToggleSidebar};
    case 'k':
      return Chosen{Command::Switcher};
    case ',':
      return Chosen{Command::Settings};
    case '0':
      return Chosen{Command::SelectAll};
    default:
      break;
  }
  if (chord.key >= '1' && chord.key <= '9') return Chosen{Command::SelectLogin, static_cast<size_t>(chord.key - '1')};
  return std::nullopt;
}

}  // namespace tavrel::app

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop/account/orgs.hpp"

// The organisation switcher (Ctrl+K): what the typed text leaves of All organizations, the logins and their listed
// desktops, and which of them the arrow keys have picked. A plain object of the window's thread.
namespace tavrel::app {

struct SwitchEntry {
  enum class Kind { All, Login, Desktop };
  Kind kind = Kind::All;
  size_t login = 0;    // Login and Desktop
  size_t desktop = 0;  // Desktop: its place in the login's list
  std::string title;
  std::string detail;
  bool operator==(const SwitchEntry&) const = default;
};

// The query as the switcher tests it: trimmed, then lower-cased in full.
std::string switcher_query(std::string_view typed);

std::vector<SwitchEntry> switch_entries(std::string_view query, const account::Orgs& orgs);

class Switcher {
 public:
  std::string typed;

  // Arrow keys: the pick moves and stays within the entries.
  void move(int by, size_t entries);
  size_t picked(size_t entries) const { return entries == 0 ? 0 : std::min(picked_, entries - 1); }
  // A new query picks the first entry again.
  void on_typed() { picked_ = 0; }

 private:
  size_t picked_ = 0;
};

}  // namespace tavrel::app

#include "viewer/menus/native_entries.hpp"

#include <algorithm>

namespace tavrel::menus {

std::optional<Action> NativeEntries::action_for(uint32_t id, const prefs::ViewerPrefs& prefs,
                                                const WindowFacts& facts) const {
  const auto found = std::ranges::find(entries_, id, &NativeEntry::id);
  if (found == entries_.end()) return std::nullopt;
  Action action{.verb = found->verb, .value = found->value, .front = Front::Menu};
  if (row(found->verb).kind == Kind::Check) action.value = ticked(found->verb, prefs, facts) ? 0 : 1;
  return action;
}

void NativeEntries::marks(const prefs::ViewerPrefs& prefs, const WindowFacts& facts,
                          std::vector<std::pair<uint32_t, bool>>& marks) const {
  marks.clear();
  for (const NativeEntry& entry : entries_) {
    switch (row(entry.verb).kind) {
      case Kind::Check:
        marks.emplace_back(entry.id, ticked(entry.verb, prefs, facts));
        break;
      case Kind::Choice:
        marks.emplace_back(entry.id, chosen(entry.verb, prefs) == entry.value);
        break;
      case Kind::Entry:
        break;
    }
  }
}

}  // namespace tavrel::menus

#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "stream/prefs/viewer_prefs.hpp"
#include "viewer/menus/action.hpp"
#include "viewer/menus/menu_marks.hpp"

// The native menu bar's entries by the identifiers Windows gave them: what a click asks for, and which marks the
// entries must show. Plain code, owned with the bar on the main thread.
namespace tavrel::menus {

struct NativeEntry {
  uint32_t id = 0;
  Verb verb = Verb::Disconnect;
  uint32_t value = 0;  // a Choice entry's value
};

class NativeEntries {
 public:
  void add(NativeEntry entry) { entries_.push_back(entry); }
  bool empty() const { return entries_.empty(); }

  // The action of a click. A check passes the opposite of what is in force; a choice passes its value.
  std::optional<Action> action_for(uint32_t id, const prefs::ViewerPrefs& prefs, const WindowFacts& facts) const;

  // Every check and choice entry with the mark it must show now, written over `marks`, whose memory is reused: the
  // bar is matched to them before every redraw.
  void marks(const prefs::ViewerPrefs& prefs, const WindowFacts& facts,
             std::vector<std::pair<uint32_t, bool>>& marks) const;

 private:
  std::vector<NativeEntry> entries_;
};

}  // namespace tavrel::menus

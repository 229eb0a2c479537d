#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/base/ms_stamp.hpp"
#include "common/settings/settings.hpp"
#include "desktop/portal/records.hpp"
#include "desktop/views/notes.hpp"

namespace tavrel::ui {
class Frame;
}

// The central list's rows: for each desktop that a portal listed, or connection the person saved, the status it
// shows, its engine, its identity, and the one action that opening it asks for. The decisions are plain functions;
// drawing the rows is for the window's thread.
namespace tavrel::views {

// One entry of a list: a listed desktop, a saved connection alone, or both. Both point into the window's own
// lists, which outlive the frame.
struct ListEntry {
  const portal::Desktop* desktop = nullptr;
  const settings::Connection* saved = nullptr;
};

enum class ChipState : uint8_t { Idle, Connected, InUseByYou, InUse, Connecting, Offline, Saved };

// What an activated row, or a card's button, asks the window to do.
struct RowAction {
  struct Connect {
    settings::Connection saved;
  };
  struct Edit {
    settings::Connection saved;
  };
  struct ConnectPortal {
    size_t login = 0;
    portal::Desktop desktop;
  };
  struct Save {
    size_t login = 0;
    portal::Desktop desktop;  // the editor makes its draft from it
  };
  struct Show {
    std::string host;
    std::string name;
  };

  std::variant<Connect, Edit, ConnectPortal, Save, Show> what;
};

// One pass's action: a row or a button writes it only while it is still empty.
using ActionSlot = std::optional<RowAction>;
inline void offer(ActionSlot& slot, RowAction action) {
  if (!slot) slot = std::move(action);
}

// What a row shows, worked out once a frame.
struct RowLook {
  std::string name;
  ChipState chip = ChipState::Saved;
  std::string state_text;
  std::string engine;  // "Tavrel" or "Amazon DCV"; empty for a saved entry alone
  bool in_flight = false;
  bool running_here = false;
  std::string accessible_label;  // "<name>, <state>"
  std::string identity;          // keeps focus and scrolling with the entry from frame to frame
  NoteKey note_key;
};

// `running_hosts`: the hosts that running viewers named, in start order. `in_flight`: the host whose connect
// request is under way.
RowLook row_look(const ListEntry& entry, std::span<const std::string> running_hosts,
                 const std::optional<std::string>& in_flight);

// What opening a listed desktop asks for: Show when it runs here, else Connect with its saved entry, else a portal
// connect.
RowAction connect_action(bool running_here, std::string_view host, std::string_view name,
                         const settings::Connection* saved, const portal::Desktop& desktop, size_t login);

// The action of a double click or Enter on the row.
RowAction activation(const ListEntry& entry, const RowLook& look, std::optional<size_t> login);

// The first running session that named `host`; sessions that have not named one yet are passed over.
std::optional<size_t> open_session(std::span<const std::optional<std::string>> session_hosts, std::string_view host);

// The note left when a desktop that is already open is asked for again: whether its window came to the front
// decides the sentence, since saying so when it did not would send the person looking for it.
Note already_open_note(std::string_view name, bool brought_to_front);

struct RowsInput {
  std::span<const ListEntry> entries;
  std::optional<size_t> login;  // the login the listed desktops belong to
  std::optional<std::string> in_flight;
  std::span<const std::string> running_hosts;
  UnixMs now_unix_ms;
  const Notes* notes = nullptr;
};

// Draws the rows and their cards; the action of the row or button used in this pass.
ActionSlot desktop_rows(ui::Frame& ui, const RowsInput& input);

}  // namespace tavrel::views

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "common/base/ms_stamp.hpp"
#include "common/settings/settings.hpp"
#include "desktop/portal/records.hpp"
#include "desktop/views/notes.hpp"
#include "desktop/views/settings_store.hpp"

namespace tavrel::ui {
class Frame;
}

// The page on which a person saves a machine under a name of their own, edits it, sets its screens and codec, or
// removes it. A saved connection never holds a password or token. The editor's state is a plain value owned by the
// window's Screen; drawing it gives the frame's outputs, which the window applies with apply_editor_outputs().
namespace tavrel::views {

struct ConnectionEditor {
  settings::Connection draft;  // id empty while it has never been saved
  std::string portal_text;     // as typed; normalised only by Save
  std::optional<std::string> error;
  bool confirm_remove = false;
  bool reveal_question = false;  // the removal question scrolls into view in the next frame
  bool focus_name = false;       // the name box takes the keyboard in the next frame

  static ConnectionEditor for_saved(const settings::Connection& saved);
  // "Save" on a listed desktop of a login at `portal` (an https origin), `tenant` and `account` its identity.
  static ConnectionEditor for_desktop(const portal::Desktop& desktop, std::string_view portal, std::string_view tenant,
                                      std::optional<std::string> account);
};

// The screen in the centre of the window. The settings pages remember their section, 0 "Display" to 6 "About".
struct Screen {
  struct List {};
  struct Editor {
    ConnectionEditor editor;
  };
  struct SettingsPages {
    uint8_t section = 0;
    bool confirming_log_out = false;  // the Logins section asks before logging out of all
  };

  std::variant<List, Editor, SettingsPages> what;
};

// What one frame of the editor asks for.
struct EditorOutputs {
  std::optional<settings::Connection> save;
  std::optional<std::string> remove;                // an id
  std::optional<uint16_t> screens;                  // for the draft's machine
  std::optional<std::optional<std::string>> codec;  // a codec key, or automatic
  bool close = false;
};

// Desktop and broker fields belong to development brokers: they go while a portal is typed.
bool shows_broker_fields(const ConnectionEditor& editor);

// "Save": the trimmed connection to store, or nothing with the editor's error set.
std::optional<settings::Connection> press_save(ConnectionEditor& editor);

// The question that "Remove…" asks.
std::string remove_question(std::string_view name);

// The draft's machine's own screens, else the person's, else 1; and its own codec, absent for automatic.
uint16_t machine_screens(const settings::Settings& settings, std::string_view host_id);
std::optional<std::string> machine_codec(const settings::Settings& settings, std::string_view host_id);

// "c-", the time in nanoseconds and a process-wide counter, both in hexadecimal.
std::string new_connection_id(uint64_t now_unix_ns);

// Applies one frame's outputs in order: codec, screens, save, removal; each its own write. True when the page
// should close.
bool apply_editor_outputs(const EditorOutputs& outputs, const ConnectionEditor& editor, SettingsStore& store,
                          Notes& notes, UnixMs now_unix_ms, uint64_t now_unix_ns);

// The page: "‹ Connections", its heading and the form in a card.
EditorOutputs connection_editor(ui::Frame& ui, ConnectionEditor& editor, const settings::Settings& settings,
                                const std::optional<std::string>& status);

}  // namespace tavrel::views

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/base/thread_owner.hpp"
#include "common/base/time.hpp"
#include "desktop/account/orgs.hpp"
#include "desktop/app/host_learning.hpp"
#include "desktop/app/sidebar_fold.hpp"
#include "desktop/app/switcher.hpp"
#include "desktop/shell/engine.hpp"
#include "desktop/shell/probe.hpp"
#include "desktop/trust/trust_state.hpp"
#include "desktop/update/update_center.hpp"
#include "desktop/views/connection_editor.hpp"
#include "desktop/views/desktop_rows.hpp"
#include "desktop/views/notes.hpp"
#include "desktop/views/update_panel.hpp"

// The desktop program's application object: the logins, the viewers, the notes, the settings copy and the state of
// the window's dialogs. The views draw from it and return what the person chose; it carries that out. One per
// window, owned by the window's thread; nothing here draws.
namespace tavrel::app {

using views::Note;
using views::NoteKey;
using views::Notes;
using views::Screen;

// A ticket from outside that waits for the person's yes.
struct AskedTicket {
  shell::OpenedTicket ticket;
  std::string question;
};

// The add-login dialog while it is open.
struct AddLogin {
  std::string address;
  std::optional<std::string> problem;  // why the typed address cannot be signed in to
  bool focus = true;                   // the box takes the keyboard when the dialog opens
};

// What one frame's work leaves for the window itself.
struct AfterUpdate {
  std::optional<Instant> next_frame;
  bool raise = false;  // a ticket came from outside: the person looks for the window
};

class DesktopApp {
 public:
  // `dev_credential`: the development broker's credential, which saved broker entries connect with (none: they sign
  // in as any other).
  DesktopApp(shell::DesktopEngine engine, account::Orgs orgs, std::shared_ptr<const portal::HttpsClient> https,
             std::optional<std::string> dev_credential = std::nullopt);
  DesktopApp(const DesktopApp&) = delete;

  // Once a frame, before drawing.
  AfterUpdate update(UnixMs now_unix_ms, Instant now);
  // The window is closing.
  void on_exit();

  // What the views carry to it.
  void open_ticket_text(std::string_view text, UnixMs now_unix_ms);
  void take_outside_ticket(std::string_view text, UnixMs now_unix_ms);
  void answer_asked_ticket(bool open, UnixMs now_unix_ms);
  void open_add_login() {
    owner_.check();
    add_login = AddLogin{};
  }
  void submit_add_login();
  void select(std::optional<size_t> position);
  void choose_switch_entry(const SwitchEntry& entry);
  void toggle_sidebar() {
    owner_.check();
    toggle_orgs_collapsed(settings);
  }
  void open_settings();
  void cancel_sign_in(size_t position);
  // What a row or card of the central list asked for.
  void carry_out(const views::RowAction& action);
  // A viewer already shows `host`: its window is brought to the front instead of starting another, and the note
  // under `key` says whether that worked. False when no running viewer named that host.
  bool focus_open_session(std::string_view host, std::string_view name, NoteKey key);
  // The hosts that running viewers named, in start order.
  std::vector<std::string> running_hosts() const;
  // Logged too, so that the session log tells what the person was shown.
  void note(NoteKey key, Note note);

  const std::vector<shell::SessionProcess>& sessions() const {
    owner_.check();
    return engine_.sessions();
  }
  const shell::RepaintHandle& repaint() const {
    owner_.check();
    return engine_.repaint();
  }
  bool sidebar_folded() const {
    owner_.check();
    return settings.current().orgs_collapsed.value_or(false);
  }

  account::Orgs orgs;
  views::SettingsStore settings = views::SettingsStore::person_file();
  Screen screen;
  Notes notes;
  std::string ticket_box;
  std::optional<shell::OpenedTicket> last_ticket;
  bool ticket_dialog_open = false;
  std::optional<AskedTicket> asked_ticket;
  std::optional<AddLogin> add_login;
  std::optional<Switcher> switcher;
  bool shortcuts_open = false;
  std::optional<views::UpdateAction::ShowNotes> release_notes;  // shown in their own window while present
  trust::TrustState trust;
  shell::ProbeRun probe;
  // This copy does not update itself: the service has no updater, and About says so.
  update::UpdateCenter updates;
  std::string filter;
  bool focus_filter = false;

 private:
  // Reads the ticket, checks who signed it, and opens it, asks the person, or says why not.
  void open_from_outside(std::string_view text, UnixMs now_unix_ms);
  void take_engine_report(shell::EngineFrame report, UnixMs now_unix_ms, Instant now);
  void show_session_end(const shell::SessionEnd& end);
  void learn_hosts(Instant now);
  void take_account_events(UnixMs now_unix_ms, Instant now);
  void forget_logins_note_on_a_new_sign_in();
  void open_connected(const account::Connected& connected, UnixMs now_unix_ms, Instant now);
  void launch(const shell::OpenedTicket& ticket, NoteKey key, shell::SessionOrigin origin, UnixMs now_unix_ms,
              Instant now);
  void connect_saved(const settings::Connection& saved);
  // A saved machine on a development broker, with the environment's credential and no sign-in.
  void connect_on_broker(const settings::Connection& saved, std::string credential);
  void stamp_last_used(const std::string& id, UnixMs now_unix_ms);
  void edit_listed(size_t login, const portal::Desktop& desktop);
  void save_logins_changes();
  void fetch_signed_in_roots();
  std::vector<std::string> signed_in_portals() const;

  shell::DesktopEngine engine_;
  HostLearning host_learning_;
  size_t signing_in_ = 0;  // logins with a browser sign-in under way, as the last frame found them
  bool raise_ = false;
  std::optional<std::string> dev_credential_;
  bool dev_connect_warned_ = false;  // once per process
  ThreadOwner owner_{"DesktopApp"};
};

}  // namespace tavrel::app

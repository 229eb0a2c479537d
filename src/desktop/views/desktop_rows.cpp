#include "desktop/views/desktop_rows.hpp"

#include <algorithm>
#include <format>
#include <utility>

#include "desktop/shell/session_watch.hpp"

namespace tavrel::views {
namespace {

struct State {
  ChipState chip;
  std::string_view text;
};

State session_state(const portal::InUse& session) {
  const ChipState chip = session.connecting ? ChipState::Connecting
                         : session.yours    ? ChipState::InUseByYou
                                            : ChipState::InUse;
  if (session.yours && session.connecting) return {chip, "Connecting"};
  if (session.yours && session.how == "browser") return {chip, "Open in a browser"};
  if (session.yours) return {chip, "In use by you"};
  return {chip, "In use"};
}

bool runs_here(std::span<const std::string> running_hosts, std::string_view host) {
  return std::ranges::find(running_hosts, host) != running_hosts.end();
}

// First rule that applies.
State listed_state(const portal::Desktop& desktop, bool running_here, bool in_flight) {
  if (running_here) return {ChipState::Connected, "Connected here"};
  if (in_flight) {
    if (!desktop.online) return {ChipState::Connecting, "Offline"};
    if (!desktop.session) return {ChipState::Connecting, "Online"};
    return {ChipState::Connecting, session_state(*desktop.session).text};
  }
  if (!desktop.online) return {ChipState::Offline, "Offline"};
  if (!desktop.session) return {ChipState::Idle, "Online"};
  return session_state(*desktop.session);
}

}  // namespace

RowLook row_look(const ListEntry& entry, std::span<const std::string> running_hosts,
                 const std::optional<std::string>& in_flight) {
  RowLook look;
  if (const portal::Desktop* desktop = entry.desktop) {
    look.engine = desktop->backend == "dcv" ? "Amazon DCV" : "Tavrel";
    look.name = entry.saved ? entry.saved->name : desktop->display_name;
    look.in_flight = in_flight && *in_flight == desktop->host;
    look.running_here = runs_here(running_hosts, desktop->host);
    const State state = listed_state(*desktop, look.running_here, look.in_flight);
    look.chip = state.chip;
    look.state_text = state.text;
    look.identity = "listed:" + desktop->host;
    look.note_key = NoteKey::of_entry(entry.saved ? entry.saved->id : desktop->host);
  } else {
    const settings::Connection& saved = *entry.saved;
    look.name = saved.name;
    look.running_here = saved.host_id && runs_here(running_hosts, *saved.host_id);
    look.chip = look.running_here ? ChipState::Connected : ChipState::Saved;
    look.state_text = look.running_here ? "Connected" : "Saved";
    look.identity = "row:" + saved.id;
    look.note_key = NoteKey::of_entry(saved.id);
  }
  look.accessible_label = std::format("{}, {}", look.name, look.state_text);
  return look;
}

RowAction connect_action(bool running_here, std::string_view host, std::string_view name,
                         const settings::Connection* saved, const portal::Desktop& desktop, size_t login) {
  if (running_here) return {RowAction::Show{std::string(host), std::string(name)}};
  if (!saved) return {RowAction::ConnectPortal{login, desktop}};
  // An entry saved before the portal renamed the desktop asks for it by the name it has now.
  settings::Connection asked = *saved;
  if (desktop.former_id && asked.desktop == *desktop.former_id) asked.desktop = desktop.host;
  return {RowAction::Connect{std::move(asked)}};
}

RowAction activation(const ListEntry& entry, const RowLook& look, std::optional<size_t> login) {
  if (entry.desktop) {
    return connect_action(look.running_here, entry.desktop->host, look.name, entry.saved, *entry.desktop,
                          login.value_or(0));
  }
  return {RowAction::Connect{*entry.saved}};
}

std::optional<size_t> open_session(std::span<const std::optional<std::string>> session_hosts, std::string_view host) {
  for (size_t i = 0; i < session_hosts.size(); ++i) {
    if (session_hosts[i] && *session_hosts[i] == host) return i;
  }
  return std::nullopt;
}

Note already_open_note(std::string_view name, bool brought_to_front) {
  shell::EngineNote said = shell::already_open_note(name, brought_to_front);
  return {std::move(said.text), said.warn};
}

}  // namespace tavrel::views

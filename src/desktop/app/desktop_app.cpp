#include "desktop/app/desktop_app.hpp"

#include <algorithm>
#include <utility>

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "common/settings/trust_list.hpp"
#include "desktop/account/vault.hpp"
#include "desktop/app/frame_due.hpp"
#include "desktop/app/outside_ticket.hpp"
#include "desktop/portal/clock.hpp"
#include "desktop/portal/links.hpp"
#include "desktop/portal/portal_origin.hpp"
#include "desktop/shell/focus.hpp"

namespace tavrel::app {
namespace {

constexpr log::Target kLog{"tavrel"};
constexpr Duration kRefreshAfterSession = 3s;

NoteKey key_of(const shell::SessionOrigin& origin) {
  return std::visit(Overloaded{
                        [](const shell::SessionOrigin::Ticket&) { return NoteKey::outside_ticket(); },
                        [](const shell::SessionOrigin::Connection& saved) { return NoteKey::of_entry(saved.id); },
                        [](const shell::SessionOrigin::Portal& listed) { return NoteKey::of_entry(listed.desktop); },
                    },
                    origin.what);
}

}  // namespace

DesktopApp::DesktopApp(shell::DesktopEngine engine, account::Orgs logins,
                       std::shared_ptr<const portal::HttpsClient> https, std::optional<std::string> dev_credential)
    : orgs(std::move(logins)),
      trust(std::move(https)),
      updates(nullptr, false, [repaint = engine.repaint()] { repaint.request(); }),
      engine_(std::move(engine)),
      dev_credential_(std::move(dev_credential)) {
  orgs.set_waker([repaint = engine_.repaint()] { repaint.request(); });
  const settings::Settings& saved = settings.current();
  const bool keep = saved.keep_sign_in.value_or(true);
  orgs.set_keep_between_runs(keep);
  std::vector<portal::KeptSignIn> kept;
  if (keep) {
    kept = account::vault::load_kept_sign_ins();
  } else {
    account::vault::forget_all();
  }
  orgs.restore(kept, saved.org_order, saved.last_org, saved.open_last_org.value_or(true));
}

AfterUpdate DesktopApp::update(UnixMs now_unix_ms, Instant now) {
  owner_.check();
  take_engine_report(engine_.frame(now_unix_ms, now), now_unix_ms, now);
  learn_hosts(now);
  orgs.tick(now);
  take_account_events(now_unix_ms, now);
  forget_logins_note_on_a_new_sign_in();
  if (auto notice = orgs.take_notice()) note(NoteKey::logins(), {notice->text, notice->is_error});
  save_logins_changes();
  fetch_signed_in_roots();
  // Both run every frame, whatever the first says.
  const bool adding = trust::add_signed_in_root(trust);
  const bool fetching = trust::poll_fetch(trust) || adding;
  probe.poll();
  updates.tick(now);
  const Pending pending{.logins_wake = orgs.next_wake(now),
                        .logins_busy = orgs.busy(),
                        .sessions_running = !engine_.sessions().empty(),
                        .probe_running = std::holds_alternative<shell::ProbeRun::Checking>(probe.state()),
                        .fetch_running = fetching};
  return {next_frame_due(now, pending), std::exchange(raise_, false)};
}

void DesktopApp::note(NoteKey key, Note shown) {
  owner_.check();
  shown.warn ? kLog.warn("window: a note for the person", {{"text", shown.text}})
             : kLog.info("window: a note for the person", {{"text", shown.text}});
  notes.insert_or_assign(std::move(key), std::move(shown));
}

// The logins note tells how the person's last step on the logins went: a refused login, one removed, one logged
// out. It stands until the next step replaces it; a removal or log-out puts its own outcome there, and a browser
// sign-in that starts (Add a login, Log in again, Connect on an entry that must sign in) takes it away, so that what
// the window says of the logins is never older than what the person did last.
void DesktopApp::forget_logins_note_on_a_new_sign_in() {
  const auto signing_in = static_cast<size_t>(std::ranges::count_if(
      orgs.logins(), [](const account::Account& login) { return login.attempt_origin().has_value(); }));
  if (signing_in > std::exchange(signing_in_, signing_in)) notes.erase(NoteKey::logins());
}

void DesktopApp::on_exit() {
  owner_.check();
  orgs.on_close();
}

void DesktopApp::take_engine_report(shell::EngineFrame report, UnixMs now_unix_ms, Instant now) {
  for (const std::string& text : report.outside_tickets) take_outside_ticket(text, now_unix_ms);
  for (const shell::SessionEnd& end : report.ended) show_session_end(end);
  if (!report.ended.empty()) orgs.refresh_soon(kRefreshAfterSession, now);
}

void DesktopApp::show_session_end(const shell::SessionEnd& end) {
  if (end.failure) return note(key_of(end.origin), {*end.failure, true});
  note(key_of(end.origin), {"The session ended."});
}

// Saved connections learn the machine that their running sessions reached.
void DesktopApp::learn_hosts(Instant now) {
  std::vector<RunningReport> running;
  for (const shell::SessionProcess& session : engine_.sessions()) {
    const auto* saved = std::get_if<shell::SessionOrigin::Connection>(&session.watch().origin().what);
    if (saved && session.watch().host()) running.push_back({session.pid(), saved->id, *session.watch().host()});
  }
  const auto reports = host_learning_.to_write(running, settings.current().connections, now);
  if (reports.empty()) return;
  const bool written = settings.write([&](settings::Settings& file) {
    for (const auto& [id, host] : reports) {
      const auto saved = file.connections.find(id);
      if (saved == file.connections.end()) continue;
      kLog.info("a saved entry learned which machine it reaches",
                {{"connection", id}, {"host", host}, {"was", saved->second.host_id.value_or("")}});
      saved->second.host_id = host;
    }
  });
  host_learning_.written(running, reports, written, now);
}

void DesktopApp::take_account_events(UnixMs now_unix_ms, Instant now) {
  for (const account::AccountEvent& event : orgs.accept_login(now)) {
    std::visit(Overloaded{
                   [&](const account::Connected& connected) { open_connected(connected, now_unix_ms, now); },
                   [&](const account::Notice& notice) {
                     note(NoteKey::of_entry(notice.key), {notice.message, notice.is_error});
                   },
               },
               event);
  }
}

void DesktopApp::open_connected(const account::Connected& connected, UnixMs now_unix_ms, Instant now) {
  const account::ConnectRequest& request = connected.request;
  NoteKey key = NoteKey::of_entry(request.entry ? request.entry->key : request.desktop);
  if (const auto* dcv = std::get_if<portal::DcvLink>(&connected.outcome)) {
    auto opened = portal::check_link(dcv->link, portal::LinkKind::Dcv).and_then([](const portal::OpenableLink& link) {
      return portal::open_in_browser(link);
    });
    if (!opened) note(std::move(key), {opened.error().chain(), true});
    return;
  }
  const auto& [link, identity] = std::get<portal::TicketLink>(connected.outcome);
  auto ticket = shell::read_ticket_link(link);
  if (!ticket) return note(std::move(key), {ticket.error().text(), true});
  if (identity) {
    const std::string input = link + "\n" + *identity;
    ticket->source.assign(input.begin(), input.end());
  }
  shell::SessionOrigin origin = request.entry
                                    ? shell::SessionOrigin{shell::SessionOrigin::Connection{request.entry->key}}
                                    : shell::SessionOrigin{shell::SessionOrigin::Portal{request.desktop}};
  launch(*ticket, std::move(key), std::move(origin), now_unix_ms, now);
}

void DesktopApp::launch(const shell::OpenedTicket& ticket, NoteKey key, shell::SessionOrigin origin, UnixMs now_unix_ms,
                        Instant now) {
  const auto* saved = std::get_if<shell::SessionOrigin::Connection>(&origin.what);
  const std::optional<std::string> saved_id = saved ? std::optional(saved->id) : std::nullopt;
  bool started = false;
  const shell::EngineNote said = engine_.launch_ticket(ticket, std::move(origin), now_unix_ms, &started);
  note(std::move(key), {said.text, said.warn});
  if (!started) return;
  orgs.refresh_soon(kRefreshAfterSession, now);
  if (saved_id) stamp_last_used(*saved_id, now_unix_ms);
}

// Typed or pasted in the ticket dialog: checked like any ticket from outside, since it came from somewhere else too.
void DesktopApp::open_ticket_text(std::string_view text, UnixMs now_unix_ms) {
  owner_.check();
  open_from_outside(text, now_unix_ms);
}

// A ticket that the person did not pick in this window: a later launch's, the command line's, or a dropped file.
void DesktopApp::take_outside_ticket(std::string_view text, UnixMs now_unix_ms) {
  owner_.check();
  raise_ = true;
  open_from_outside(text, now_unix_ms);
}

void DesktopApp::open_from_outside(std::string_view text, UnixMs now_unix_ms) {
  auto opened = shell::read_ticket_argument(text);
  if (!opened) return note(NoteKey::outside_ticket(), {opened.error().text(), true});
  // Only a ticket that opens becomes the one the ticket dialog offers to save: a refused one may carry a false name.
  const auto verdict = shell::check_ticket_roots(*opened, settings::trust::load_trust_list(), signed_in_portals());
  const OutsideDecision decision = decide_outside_ticket(*opened, verdict);
  std::visit(Overloaded{
                 [&](const OutsideDecision::Open&) {
                   last_ticket = *opened;
                   launch(*opened, NoteKey::outside_ticket(), {shell::SessionOrigin::Ticket{}}, now_unix_ms,
                          Clock::now());
                 },
                 [&](const OutsideDecision::Ask& ask) {
                   kLog.info("a ticket from outside waits for the person's yes", {{"question", ask.question}});
                   // One question at a time: the newer ticket takes its place, and the person learns of the older.
                   if (asked_ticket)
                     note(NoteKey::outside_ticket(), {replaced_question_text(asked_ticket->ticket), true});
                   asked_ticket = AskedTicket{*opened, ask.question};
                 },
                 [&](const OutsideDecision::Refuse& refuse) {
                   kLog.warn("a ticket from outside was refused", {{"why", refuse.text}});
                   note(NoteKey::outside_ticket(), {refuse.text, true});
                 },
             },
             decision.what);
}

void DesktopApp::answer_asked_ticket(bool open, UnixMs now_unix_ms) {
  owner_.check();
  auto asked = std::exchange(asked_ticket, std::nullopt);
  if (!asked || !open) return;
  last_ticket = asked->ticket;
  launch(asked->ticket, NoteKey::outside_ticket(), {shell::SessionOrigin::Ticket{}}, now_unix_ms, Clock::now());
}

void DesktopApp::submit_add_login() {
  owner_.check();
  if (!add_login) return;
  const auto origin = portal::portal_origin(add_login->address);
  if (!origin) {
    add_login->problem = origin.error().chain();
    return;
  }
  orgs.sign_in_to(*origin);
  add_login.reset();
}

void DesktopApp::select(std::optional<size_t> position) {
  owner_.check();
  if (position && *position >= orgs.logins().size()) return;
  orgs.select(position);
  screen = {Screen::List{}};
}

void DesktopApp::choose_switch_entry(const SwitchEntry& entry) {
  owner_.check();
  switcher.reset();
  switch (entry.kind) {
    case SwitchEntry::Kind::All:
      return select(std::nullopt);
    case SwitchEntry::Kind::Login:
      return select(entry.login);
    case SwitchEntry::Kind::Desktop:
      break;
  }
  if (entry.login >= orgs.logins().size()) return;
  account::Account& login = orgs.login(entry.login);
  if (!login.desktops() || entry.desktop >= login.desktops()->size()) return;
  const portal::Desktop& desktop = (*login.desktops())[entry.desktop];
  select(entry.login);
  login.start_connect(account::ConnectRequest::for_desktop(desktop.host, desktop.display_name));
}

void DesktopApp::open_settings() {
  owner_.check();
  settings.reload();
  screen = {Screen::SettingsPages{}};
}

void DesktopApp::cancel_sign_in(size_t position) {
  owner_.check();
  if (position >= orgs.logins().size()) return;
  orgs.login(position).cancel_sign_in();
}

void DesktopApp::carry_out(const views::RowAction& action) {
  owner_.check();
  std::visit(Overloaded{
                 [&](const views::RowAction::Connect& connect) { connect_saved(connect.saved); },
                 [&](const views::RowAction::Edit& edit) {
                   screen = {Screen::Editor{views::ConnectionEditor::for_saved(edit.saved)}};
                 },
                 [&](const views::RowAction::ConnectPortal& connect) {
                   const portal::Desktop& desktop = connect.desktop;
                   if (focus_open_session(desktop.host, desktop.display_name, NoteKey::of_entry(desktop.host))) return;
                   if (connect.login >= orgs.logins().size()) return;
                   orgs.login(connect.login)
                       .start_connect(account::ConnectRequest::for_desktop(desktop.host, desktop.display_name));
                 },
                 [&](const views::RowAction::Save& save) { edit_listed(save.login, save.desktop); },
                 [&](const views::RowAction::Show& show) {
                   focus_open_session(show.host, show.name, NoteKey::of_entry(show.host));
                 },
             },
             action.what);
}

void DesktopApp::connect_saved(const settings::Connection& saved) {
  if (saved.host_id && focus_open_session(*saved.host_id, saved.name, NoteKey::of_entry(saved.id))) return;
  if (!saved.portal && !saved.broker.empty()) {
    if (dev_credential_) return connect_on_broker(saved, *dev_credential_);
  }
  account::ConnectRequest request = account::ConnectRequest::for_entry(saved);
  if (saved.account) request = request.with_login_hint(*saved.account);
  orgs.login_for(saved.portal.value_or(""), std::move(request));
}

void DesktopApp::connect_on_broker(const settings::Connection& saved, std::string credential) {
  if (!std::exchange(dev_connect_warned_, true)) {
    kLog.warn(
        "dev connect is ON: saved entries will connect with this credential and no                  sign-in. Intended "
        "for the dev broker only -- unset it for anything else.");
  }
  bool started = false;
  const shell::EngineNote said = engine_.launch_broker_connect({.id = saved.id,
                                                                .name = saved.name,
                                                                .broker = saved.broker,
                                                                .tenant = saved.tenant,
                                                                .credential = std::move(credential),
                                                                .desktop = saved.desktop},
                                                               &started);
  note(NoteKey::of_entry(saved.id), {said.text, said.warn});
  if (started) stamp_last_used(saved.id, portal::unix_ms_now());
}

void DesktopApp::stamp_last_used(const std::string& id, UnixMs now_unix_ms) {
  settings.write([&](settings::Settings& file) {
    if (const auto entry = file.connections.find(id); entry != file.connections.end()) {
      entry->second.last_used_unix_ms = now_unix_ms.ms();
    }
  });
}

void DesktopApp::edit_listed(size_t login, const portal::Desktop& desktop) {
  if (login >= orgs.logins().size()) return;
  const auto identity = orgs.logins()[login].login();
  if (!identity) return;
  screen = {Screen::Editor{
      views::ConnectionEditor::for_desktop(desktop, identity->portal, identity->tenant, identity->subject)}};
}

bool DesktopApp::focus_open_session(std::string_view host, std::string_view name, NoteKey key) {
  owner_.check();
  std::vector<std::optional<std::string>> named;
  for (const shell::SessionProcess& session : engine_.sessions()) named.push_back(session.watch().host());
  const auto open = views::open_session(named, host);
  if (!open) return false;
  note(std::move(key), views::already_open_note(name, shell::bring_to_front(engine_.sessions()[*open].pid())));
  return true;
}

std::vector<std::string> DesktopApp::running_hosts() const {
  owner_.check();
  std::vector<std::string> hosts;
  for (const shell::SessionProcess& session : engine_.sessions()) {
    if (session.watch().host()) hosts.push_back(*session.watch().host());
  }
  return hosts;
}

void DesktopApp::save_logins_changes() {
  if (auto order = orgs.take_order_change()) {
    settings.write([&](settings::Settings& file) { file.org_order = *order; });
  }
  if (auto selection = orgs.take_selection_change()) {
    settings.write([&](settings::Settings& file) { file.last_org = *selection; });
  }
}

// A portal the person signed in to brings its deployment root, unless the list already serves it.
void DesktopApp::fetch_signed_in_roots() {
  if (!trust.entries) trust.entries = settings::trust::load_trust_list();
  for (const std::string& portal : signed_in_portals()) {
    const bool served = std::ranges::any_of(*trust.entries, [&](const settings::trust::TrustEntry& entry) {
      return std::ranges::contains(entry.portals, portal);
    });
    if (!served) trust::start_signed_in_fetch(trust, portal);
  }
}

std::vector<std::string> DesktopApp::signed_in_portals() const {
  std::vector<std::string> portals;
  for (const account::Account& login : orgs.logins()) {
    if (login.session()) portals.push_back(login.session()->portal);
  }
  return portals;
}

}  // namespace tavrel::app

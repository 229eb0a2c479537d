#include <format>

#include "common/base/overloaded.hpp"
#include "common/base/text.hpp"
#include "common/ui/widgets.hpp"
#include "desktop/app/empty_state.hpp"
#include "desktop/app/frame_pieces_win.hpp"
#include "desktop/app/login_texts.hpp"
#include "desktop/app/paint_win.hpp"
#include "desktop/portal/saved_entries.hpp"

namespace tavrel::app {
namespace {

using namespace ui::palette;

void signing_in_panel(ui::Frame& ui, DesktopApp& app, size_t position) {
  ui::Card card(ui, "signing-in");
  ui::paragraph(ui,
                std::format("Finish signing in at {} in your browser.", login_host_text(app.orgs.logins(), position)),
                kDarkText);
  if (ui::button(ui, "Cancel##sign-in")) app.cancel_sign_in(position);
  if (const auto code = app.orgs.logins()[position].attempt_code(); code && !code->empty()) {
    ui::label(ui, "Press Allow only if the page shows");
    ui::label(ui, *code, kDarkText, {24, ui::Weight::SemiBold});
  }
  ui::paragraph(ui, "Your other logins stay logged in.");
}

void log_in_prompt(ui::Frame& ui, DesktopApp& app) {
  ui::Card card(ui, "log-in-prompt");
  const bool narrow = ui.available_width_points() < kNarrowBelowPoints;
  const float button_width = text_size(ui, "Add a login", ui::text::kButton).x + ui.pt(32);
  const float top = ImGui::GetCursorPosY();
  // The texts wrap short of the button that stands at the row's right end.
  ImGuiWindow* region = ImGui::GetCurrentWindow();
  const float right = region->WorkRect.Max.x;
  if (!narrow) region->WorkRect.Max.x = right - button_width - ui.pt(12);
  ui::heading(ui, "Log in to see your desktops", {18, ui::Weight::SemiBold});
  ui::paragraph(ui,
                "Add a login for each organization you use, or each account in one. Tavrel stays logged in to all of "
                "them, and you switch between them on the left. Your browser opens to log in, so Tavrel never sees "
                "your password.");
  if (!narrow) {
    region->WorkRect.Max.x = right;
    const float bottom = ImGui::GetCursorPosY();
    ImGui::SetCursorPos({ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - button_width,
                         top + (bottom - top - ui.pt(36)) / 2});
  }
  if (ui::button(ui, "Add a login", ui::ButtonKind::Primary)) app.open_add_login();
  if (const auto note = app.notes.find(NoteKey::logins()); note != app.notes.end()) {
    ui::notice(ui, note->second.text, note->second.warn);
  }
}

void empty_text(ui::Frame& ui, const EmptyText& text) {
  ImGui::Dummy({0, ui.pt(24)});
  ui::label(ui, text.strong, kDarkText, ui::text::kStrong);
  if (!text.label.empty()) ui::paragraph(ui, text.label, kDarkText);
  if (!text.weak.empty()) ui::paragraph(ui, text.weak);
}

void entry_note(ui::Frame& ui, const DesktopApp& app, const std::string& key) {
  if (const auto note = app.notes.find(NoteKey::of_entry(key)); note != app.notes.end()) {
    ui::notice(ui, note->second.text, note->second.warn);
  }
}

// One listed desktop: its name and state, and Connect or Show.
void desktop_card(ui::Frame& ui, DesktopApp& app, size_t login, const portal::Desktop& desktop) {
  const bool running = std::ranges::any_of(app.sessions(), [&](const shell::SessionProcess& session) {
    const auto* listed = std::get_if<shell::SessionOrigin::Portal>(&session.watch().origin().what);
    return listed && listed->desktop == desktop.host;
  });
  ui::Card card(ui, "desktop-" + desktop.host);
  ui::heading(ui, desktop.display_name, ui::text::kCardHeading);
  ImGui::SameLine(0, ui.pt(10));
  if (running) {
    ui::chip(ui, "Open here", ui::ChipTone::Accent);
  } else if (desktop.online) {
    ui::chip(ui, "Online", ui::ChipTone::Success);
  } else {
    ui::chip(ui, "Offline", ui::ChipTone::Neutral);
  }
  ui::label(ui, desktop.backend == "dcv" ? "Amazon DCV" : "Tavrel", kMutedText);
  const std::string id = "##" + desktop.host;
  if (ui::button(ui, (running ? "Show" : "Connect") + id, ui::ButtonKind::Primary)) {
    app.orgs.login(login).start_connect(account::ConnectRequest::for_desktop(desktop.host, desktop.display_name));
  }
  entry_note(ui, app, desktop.host);
}

void org_list(ui::Frame& ui, DesktopApp& app, size_t login) {
  const account::Account& account = app.orgs.logins()[login];
  const std::string query = portal::filter_key(app.filter);
  size_t shown = 0;
  if (account.desktops()) {
    for (const portal::Desktop& desktop : *account.desktops()) {
      if (!portal::text_matches(query, desktop.display_name) && !portal::text_matches(query, desktop.host)) continue;
      desktop_card(ui, app, login, desktop);
      ++shown;
    }
  }
  if (shown == 0 && !app.orgs.selected()) return;
  if (shown == 0) empty_text(ui, empty_org_text(app.filter, account.desktops().has_value(), login_state(account)));
}

void list_heading(ui::Frame& ui, DesktopApp& app) {
  const auto selected = shown_selection(app.orgs);
  ui::heading(ui, selected ? login_name(app.orgs, *selected) : "All organizations");
  const float box = std::max(ImGui::GetContentRegionAvail().x / ui.scale() - 220, 200.f);
  ui::text_box(ui, "Filter desktops", app.filter, "Filter desktops    /", box, std::exchange(app.focus_filter, false));
  ImGui::SameLine(0, ui.pt(8));
  if (ui::button(ui, "Open a ticket or link...")) app.ticket_dialog_open = true;
  if (const auto note = app.notes.find(NoteKey::outside_ticket()); note != app.notes.end()) {
    ui::notice(ui, note->second.text, note->second.warn);
  }
}

}  // namespace

void central_view(ui::Frame& ui, DesktopApp& app, uint64_t) {
  const auto& logins = app.orgs.logins();
  for (size_t position = 0; position < logins.size(); ++position) {
    if (logins[position].attempt_origin()) signing_in_panel(ui, app, position);
    if (logins[position].kept() && !logins[position].session() && !logins[position].attempt_origin()) {
      ui::label(ui,
                std::format("Going on with your sign-in to {} from last time...", login_host_text(logins, position)),
                kMutedText);
    }
  }
  if (logins.empty()) log_in_prompt(ui, app);
  list_heading(ui, app);
  const auto selected = shown_selection(app.orgs);
  if (selected) return org_list(ui, app, *selected);
  const size_t before = listed_desktops(logins);
  for (size_t position = 0; position < logins.size(); ++position) org_list(ui, app, position);
  if (before == 0 || !trim(app.filter).empty()) {
    bool any = false;
    const std::string query = portal::filter_key(app.filter);
    for (const account::Account& login : logins) {
      if (!login.desktops()) continue;
      for (const auto& desktop : *login.desktops()) any |= portal::text_matches(query, desktop.display_name);
    }
    if (!any) empty_text(ui, empty_all_text(app.filter, logins));
  }
}

void this_computer_page(ui::Frame& ui, DesktopApp& app) {
  ui::heading(ui, "This computer");
  ui::paragraph(ui, "What this computer can decode and show, as the session client finds it.");
  const auto& state = app.probe.state();
  const bool checking = std::holds_alternative<shell::ProbeRun::Checking>(state);
  const bool done = std::holds_alternative<shell::ProbeRun::Done>(state);
  if (checking) {
    ui::label(ui, "Checking...", kMutedText);
  } else if (ui::button(ui, done ? "Check again" : "Check this computer", ui::ButtonKind::Primary)) {
    app.probe.start(app.repaint());
  }
  const auto* result = std::get_if<shell::ProbeRun::Done>(&state);
  if (!result) return;
  if (!result->outcome) return ui::notice(ui, result->outcome.error(), true);
  for (const auto& section : result->outcome->sections) {
    ui::Card card(ui, "probe-" + section.title);
    ui::heading(ui, section.title, ui::text::kCardHeading);
    for (const auto& row : section.rows) {
      using settings::capabilities::Verdict;
      const std::string_view verdict = row.verdict == Verdict::Yes ? "Yes" : row.verdict == Verdict::No ? "No" : "";
      ui::label(ui,
                verdict.empty() ? std::format("{}: {}", row.name, row.value)
                                : std::format("{}: {}  ({})", row.name, verdict, row.value),
                kDarkText);
    }
  }
}

}  // namespace tavrel::app

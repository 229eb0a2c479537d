#include <algorithm>
#include <format>
#include <optional>

#include "common/base/overloaded.hpp"
#include "common/base/text.hpp"
#include "common/ui/widgets.hpp"
#include "desktop/app/empty_state.hpp"
#include "desktop/app/frame_pieces_win.hpp"
#include "desktop/app/list_entries.hpp"
#include "desktop/app/login_texts.hpp"
#include "desktop/app/paint_win.hpp"
#include "desktop/portal/clock.hpp"
#include "desktop/views/list_heading.hpp"
#include "desktop/views/settings_page.hpp"

namespace tavrel::app {
namespace {

using namespace ui::palette;

void signing_in_panel(ui::Frame& ui, DesktopApp& app, size_t position) {
  ui::Card card(ui, "signing-in");
  // The sentence and its Cancel share a line, the button standing on the text's middle; a narrow card wraps the
  // sentence and puts the button under it.
  const std::string finish =
      std::format("Finish signing in at {} in your browser.", login_host_text(app.orgs.logins(), position));
  const ImVec2 sentence = text_size(ui, finish, ui::text::kBody);
  const float button = text_size(ui, "Cancel", ui::text::kButton).x + ui.pt(32);
  if (sentence.x + ui.pt(12) + button <= ImGui::GetContentRegionAvail().x) {
    const float top = ImGui::GetCursorPosY();
    ImGui::SetCursorPosY(top + std::max(0.0F, (ui.pt(36) - sentence.y) / 2));
    ui::label(ui, finish, kDarkText);
    ImGui::SameLine(0, ui.pt(12));
    ImGui::SetCursorPosY(top);
  } else {
    ui::paragraph(ui, finish, kDarkText);
  }
  if (ui::button(ui, "Cancel##sign-in")) app.cancel_sign_in(position);
  if (const auto code = app.orgs.logins()[position].attempt_code(); code && !code->empty()) {
    // One line, the sentence standing on the code's baseline.
    const float top = ImGui::GetCursorPosY();
    const float drop = ui.font(ui::text::kCode)->Ascent - ui.font(ui::text::kBody)->Ascent;
    ImGui::SetCursorPosY(top + drop);
    ui::label(ui, "Press Allow only if the page shows");
    ImGui::SameLine(0, ui.pt(10));
    ImGui::SetCursorPosY(top);
    ui::label(ui, *code, kDarkText, ui::text::kCode);
  }
  ui::paragraph(ui, "Your other logins stay logged in.");
}

void log_in_prompt(ui::Frame& ui, DesktopApp& app) {
  ui::Card card(ui, "log-in-prompt");
  const bool narrow = ui.available_width_points() < kNarrowBelowPoints;
  const float button_width = text_size(ui, "Add a login", ui::text::kButton).x + ui.pt(32);
  const float top = ImGui::GetCursorPosY();
  {
    // The texts wrap short of the button that stands at the row's right end.
    std::optional<ui::Narrow> column;
    if (!narrow) column.emplace(ui, (ImGui::GetContentRegionAvail().x - button_width - ui.pt(12)) / ui.scale());
    ui::heading(ui, "Log in to see your desktops", {18, ui::Weight::SemiBold});
    ui::paragraph(ui,
                  "Add a login for each organization you use, or each account in one. Tavrel stays logged in to all "
                  "of them, and you switch between them on the left. Your browser opens to log in, so Tavrel never "
                  "sees your password.");
  }
  if (!narrow) {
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

// Light amber behind what `body` draws, 18 points in on the sides and 14 above and below; drawn after the body, on
// the layer beneath it, since only then is its height known.
template <class Body>
void amber_box(ui::Frame& ui, Body body) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float right = start.x + ImGui::GetContentRegionAvail().x;
  draw->ChannelsSplit(2);
  draw->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos(start + ImVec2(ui.pt(18), ui.pt(14)));
  ImGuiWindow* region = ImGui::GetCurrentWindow();
  ImGui::PushTextWrapPos(right - ui.pt(18) - region->Pos.x);
  {
    const ui::Narrow inside(ui, (right - ui.pt(18) - ImGui::GetCursorScreenPos().x) / ui.scale());
    body();
  }
  ImGui::PopTextWrapPos();
  const float bottom = ImGui::GetItemRectMax().y + ui.pt(14);
  draw->ChannelsSetCurrent(0);
  fill({start, {right, bottom}}, kWarningFill, ui.pt(12));
  draw->ChannelsMerge();
  ImGui::SetCursorScreenPos({start.x, bottom});
  ImGui::Dummy({0, ui.pt(10)});
}

views::TileDrawer tile_of(const DesktopApp& app, size_t position) {
  return [&app, position](ui::Frame& ui, float side_points) { login_tile(ui, app, position, side_points); };
}

// The selected organisation's tile, name and state over its buttons, or the counts of all of them.
void list_heading(ui::Frame& ui, DesktopApp& app, std::optional<size_t> selected) {
  const auto& logins = app.orgs.logins();
  if (!selected) {
    const auto count = [&](LoginState state) {
      return static_cast<size_t>(
          std::ranges::count_if(logins, [&](const account::Account& login) { return login_state(login) == state; }));
    };
    return views::all_orgs_heading(ui, count(LoginState::LoggedIn), count(LoginState::LogInAgain));
  }
  const account::Account& login = logins[*selected];
  views::org_heading(ui, tile_of(app, *selected), [&] {
    ui::heading(ui, login_name(app.orgs, *selected));
    ui::label(ui, heading_details(logins, *selected, portal::unix_ms_now()), kMutedText);
  });
  views::HeadingFlags flags;
  views::org_heading_buttons(ui, login.session().has_value(), login.busy(), login.attempt_origin().has_value(), flags);
  if (flags.refresh) app.orgs.login(*selected).refresh_desktops(false, ui.now());
  if (flags.log_out) app.orgs.login(*selected).log_out();
  if (flags.remove) {
    if (auto status = app.orgs.remove_login(*selected)) app.note(NoteKey::logins(), {status->text, status->is_error});
  }
}

// A login whose sign-in is over, as opposed to one still signing in or holding a kept sign-in to go on with.
bool has_ended(const account::Account& login) {
  return login_state(login) == LoginState::LogInAgain && !login.attempt_origin() && !login.kept();
}

// What went wrong with a login: under the heading of the selected one; with no selection, under each login's name. A
// browser sign-in under way speaks through its own panel. The selected login, once ended, says why in the amber box;
// under All organizations there is no such box, so an ended login's reason stands here, whatever its kind. A status
// that is no trouble ("Logged in to ...") stays off the list: the heading already says so, and a line that went away
// with the next Connect would move the list under the person's pointer.
void status_lines(ui::Frame& ui, const DesktopApp& app, std::optional<size_t> selected) {
  const auto& logins = app.orgs.logins();
  for (size_t position = 0; position < logins.size(); ++position) {
    const account::Account& login = logins[position];
    const auto& status = login.status();
    if (!status || login.attempt_origin()) continue;
    const bool ended = has_ended(login);
    if (selected) {
      if (position == *selected && status->is_error && !ended) ui::notice(ui, status->text, true);
    } else if (status->is_error || ended) {
      ui::notice(ui, std::format("{}: {}", login_name(app.orgs, position), status->text), true);
    }
  }
}

// The amber notice of a login that must sign in again, what the logins last said, why a list may be out of date,
// and how the fetch of a deployment root went.
void notices(ui::Frame& ui, DesktopApp& app, std::optional<size_t> selected) {
  const auto& logins = app.orgs.logins();
  status_lines(ui, app, selected);
  if (selected && has_ended(logins[*selected])) {
    const bool others = std::ranges::any_of(
        logins, [](const account::Account& login) { return login_state(login) == LoginState::LoggedIn; });
    const auto& status = logins[*selected].status();
    bool again = false;
    amber_box(ui, [&] {
      again = views::login_ended_notice(ui, login_name(app.orgs, *selected),
                                        status ? std::optional(status->text) : std::nullopt, others);
    });
    if (again) app.orgs.login(*selected).sign_in_again();
  }
  // A background refresh that failed keeps the list it had; the person learns why it may be out of date.
  if (selected && logins[*selected].list_error() && logins[*selected].desktops()) {
    ui::label(ui, std::format("This list could not be refreshed: {}", *logins[*selected].list_error()), kMutedText);
  }
  if (app.trust.signed_in_rx) {
    ui::label(ui, views::adding_root_text(app.trust.signed_in_portal), kMutedText);
  } else if (app.trust.status && app.trust.status->is_error) {
    if (views::untrusted_notice(ui, app.trust.status->text, true)) {
      app.trust.address = views::deployments_address(app.trust.signed_in_portal);
      app.screen = {Screen::SettingsPages{views::kDeploymentsSection}};
    }
  } else if (app.trust.status) {
    ui::label(ui, app.trust.status->text, kMutedText);
  }
}

void filter_row(ui::Frame& ui, DesktopApp& app) {
  views::filter_box(ui, app.filter, app.focus_filter);
  ImGui::SameLine(0, ui.pt(8));
  if (ui::button(ui, "Open a ticket or link...")) app.ticket_dialog_open = true;
  if (const auto note = app.notes.find(NoteKey::outside_ticket()); note != app.notes.end()) {
    ui::notice(ui, note->second.text, note->second.warn);
  }
}

views::ActionSlot rows(ui::Frame& ui, DesktopApp& app, std::span<const views::ListEntry> entries,
                       std::optional<size_t> login, UnixMs now_unix_ms) {
  const std::vector<std::string> running = app.running_hosts();
  return views::desktop_rows(ui, {.entries = entries,
                                  .login = login,
                                  .in_flight = login ? app.orgs.logins()[*login].connecting_desktop() : std::nullopt,
                                  .running_hosts = running,
                                  .now_unix_ms = now_unix_ms,
                                  .notes = &app.notes});
}

// One login's desktops, then its empty state when nothing is listed.
void org_list(ui::Frame& ui, DesktopApp& app, size_t position, views::ActionSlot& slot, UnixMs now_unix_ms) {
  const account::Account& login = app.orgs.logins()[position];
  std::vector<views::ListEntry> entries;
  if (login.desktops()) {
    entries = listed_entries(*login.desktops(), app.settings.current().connections, login.login(), app.filter);
  }
  auto saved = unclaimed_entries(app.settings.current().connections, app.orgs.logins(), login.login(), app.filter);
  entries.insert(entries.end(), saved.begin(), saved.end());
  if (auto chosen = rows(ui, app, entries, position, now_unix_ms)) views::offer(slot, std::move(*chosen));
  // A kept sign-in between tries needs nothing of the person: its list comes once the portal answers.
  const LoginState state = login.kept() && !login.session() ? LoginState::LoggingIn : login_state(login);
  if (entries.empty()) empty_text(ui, empty_org_text(app.filter, login.desktops().has_value(), state));
}

// Every organisation: a small row each with its desktops under it, then the saved entries no login lists.
void all_lists(ui::Frame& ui, DesktopApp& app, views::ActionSlot& slot, UnixMs now_unix_ms) {
  const auto& logins = app.orgs.logins();
  size_t shown = 0;
  for (size_t position = 0; position < logins.size(); ++position) {
    const account::Account& login = logins[position];
    if (!login.desktops()) continue;
    const auto entries =
        listed_entries(*login.desktops(), app.settings.current().connections, login.login(), app.filter);
    // The count is of what the portal lists, whatever the filter leaves of it.
    if (views::compact_org_row(ui, tile_of(app, position), login_name(app.orgs, position), login.desktops()->size(),
                               "org-" + std::to_string(position))) {
      app.select(position);
    }
    if (auto chosen = rows(ui, app, entries, position, now_unix_ms)) views::offer(slot, std::move(*chosen));
    shown += entries.size();
  }
  const auto saved = unclaimed_entries(app.settings.current().connections, logins, std::nullopt, app.filter);
  if (auto chosen = rows(ui, app, saved, std::nullopt, now_unix_ms)) views::offer(slot, std::move(*chosen));
  shown += saved.size();
  if (shown == 0) empty_text(ui, empty_all_text(app.filter, logins));
}

// Over the list, while the update service has something to say and the person has not put this version off.
void update_banner(ui::Frame& ui, DesktopApp& app) {
  if (!app.updates.offer()) return;
  std::optional<views::UpdateAction> choice;
  {
    ui::Card card(ui, "update-banner");
    choice = views::update_panel(ui, app.updates, false, !app.sessions().empty());
  }
  ImGui::Dummy({0, ui.pt(8)});
  if (choice) carry_out_update(ui, app, *choice);
}

}  // namespace

void central_view(ui::Frame& ui, DesktopApp& app, UnixMs now_unix_ms) {
  update_banner(ui, app);
  const auto& logins = app.orgs.logins();
  for (size_t position = 0; position < logins.size(); ++position) {
    if (logins[position].attempt_origin()) signing_in_panel(ui, app, position);
    // Only while the portal is being asked: between tries the login's status line says that it will try again.
    if (logins[position].resuming() && !logins[position].session() && !logins[position].attempt_origin()) {
      ui::label(ui,
                std::format("Going on with your sign-in to {} from last time...", login_host_text(logins, position)),
                kMutedText);
    }
  }
  if (logins.empty()) {
    log_in_prompt(ui, app);
    ImGui::Dummy({0, ui.pt(12)});
  } else if (const auto note = app.notes.find(NoteKey::logins()); note != app.notes.end()) {
    // About the logins as a whole (a refused login, one just removed), so above any one login's heading.
    ui::notice(ui, note->second.text, note->second.warn);
    ImGui::Dummy({0, ui.pt(8)});
  }
  list_heading(ui, app, shown_selection(app.orgs));
  // The heading's Remove may have taken the selected login away: the rest reads the list as it is now.
  const auto selected = shown_selection(app.orgs);
  notices(ui, app, selected);
  filter_row(ui, app);
  ImGui::Dummy({0, ui.pt(8)});
  views::ActionSlot slot;
  if (selected) {
    org_list(ui, app, *selected, slot, now_unix_ms);
  } else {
    all_lists(ui, app, slot, now_unix_ms);
  }
  if (slot) app.carry_out(*slot);
}

}  // namespace tavrel::app

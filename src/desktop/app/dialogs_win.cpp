#include <format>

#include "common/base/text.hpp"
#include "common/ui/widgets.hpp"
#include "desktop/app/frame_pieces_win.hpp"
#include "desktop/app/paint_win.hpp"
#include "desktop/app/shortcuts.hpp"

namespace tavrel::app {
namespace {

using namespace ui::palette;

// The ticket box and its Open button; the box submits when Enter takes the focus out of it.
void ticket_box(ui::Frame& ui, DesktopApp& app, UnixMs now_unix_ms) {
  const float width = std::max(ImGui::GetContentRegionAvail().x / ui.scale() - 110, 200.f);
  ui::text_box(ui, "Ticket or link", app.ticket_box, "path to a .tavrel or .vesk file", width);
  const bool submitted = ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGuiKey_Enter);
  ImGui::SameLine(0, ui.pt(8));
  if (ui::button(ui, "Open##ticket", ui::ButtonKind::Primary) || submitted) {
    app.open_ticket_text(std::string(app.ticket_box), now_unix_ms);
  }
}

// True when the draft went to the editor, which the dialog then makes room for.
bool offer_save_ticket(ui::Frame& ui, DesktopApp& app) {
  const shell::OpenedTicket& opened = *app.last_ticket;
  const auto& saved = app.settings.current().connections;
  const bool known =
      std::ranges::any_of(saved, [&](const auto& entry) { return entry.second.host_id == opened.descriptor.host; });
  if (known) return false;
  const settings::Connection draft = shell::connection_from_ticket(opened.descriptor);
  const std::string name = opened.descriptor.desktop_name && !trim(*opened.descriptor.desktop_name).empty()
                               ? std::string(trim(*opened.descriptor.desktop_name))
                               : "This desktop";
  ui::label(ui, std::format("{} is not saved yet.", name));
  ImGui::SameLine(0, ui.pt(8));
  if (!ui::button(ui, "Save as a connection")) return false;
  app.screen = {Screen::Editor{views::ConnectionEditor::for_saved(draft)}};
  return true;
}

void ticket_dialog(ui::Frame& ui, DesktopApp& app, UnixMs now_unix_ms) {
  ui::Dialog dialog(ui, "Open a ticket or link", app.ticket_dialog_open, 560);
  if (!dialog) return;
  ui::paragraph(ui,
                "A ticket is a one-time pass to one machine, and it expires within seconds. Tavrel tickets (.tavrel) "
                "and older ones (.vesk) both open. Paste a path or a tavrel:// link, or drop the file on this window.");
  ticket_box(ui, app, now_unix_ms);
  if (const auto note = app.notes.find(NoteKey::outside_ticket()); note != app.notes.end()) {
    ui::notice(ui, note->second.text, note->second.warn);
  }
  if (app.last_ticket && offer_save_ticket(ui, app)) dialog.close();
  ImGui::Dummy({0, ui.pt(4)});
  if (ui::button(ui, "Close##ticket")) dialog.close();
}

void asked_ticket_dialog(ui::Frame& ui, DesktopApp& app, UnixMs now_unix_ms) {
  bool open = true;
  ui::Dialog dialog(ui, "Open this ticket?", open, 480);
  if (!dialog) return;
  ui::paragraph(ui, app.asked_ticket->question, kDarkText);
  ImGui::Dummy({0, ui.pt(4)});
  if (ui::button(ui, "Don't open")) app.answer_asked_ticket(false, now_unix_ms);
  ImGui::SameLine(0, ui.pt(8));
  if (ui::button(ui, "Open the ticket", ui::ButtonKind::Primary)) app.answer_asked_ticket(true, now_unix_ms);
  if (!open) app.answer_asked_ticket(false, now_unix_ms);  // Esc
}

void add_login_dialog(ui::Frame& ui, DesktopApp& app) {
  bool open = true;
  ui::Dialog dialog(ui, "Add a login", open, 480);
  if (!dialog) return;
  ui::paragraph(ui, "Type your organization's portal address. Your browser opens to log in there.");
  AddLogin& adding = *app.add_login;
  ui::text_box(ui, "Portal address", adding.address, "portal.example.com", 0, std::exchange(adding.focus, false));
  const bool submitted = ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGuiKey_Enter);
  if (adding.problem) ui::notice(ui, *adding.problem, true);
  ImGui::Dummy({0, ui.pt(4)});
  if (ui::button(ui, "Cancel##add-login")) open = false;
  ImGui::SameLine(0, ui.pt(8));
  if (ui::button(ui, "Log in", ui::ButtonKind::Primary) || submitted) app.submit_add_login();
  if (!open) app.add_login.reset();
}

void switcher_dialog(ui::Frame& ui, DesktopApp& app) {
  bool open = true;
  ui::Dialog dialog(ui, "Switch to an organization, or find a desktop", open, 520);
  if (!dialog) return;
  Switcher& switcher = *app.switcher;
  const bool first = ImGui::IsWindowAppearing();
  if (ui::text_box(ui, "Organization or desktop", switcher.typed, "Type a name", 0, first)) switcher.on_typed();
  const auto entries = switch_entries(switcher_query(switcher.typed), app.orgs);
  if (ImGui::IsKeyPressed(ImGuiKey_DownArrow)) switcher.move(1, entries.size());
  if (ImGui::IsKeyPressed(ImGuiKey_UpArrow)) switcher.move(-1, entries.size());
  const size_t picked = switcher.picked(entries.size());
  std::optional<SwitchEntry> chosen;
  for (size_t at = 0; at < entries.size(); ++at) {
    const SwitchEntry& entry = entries[at];
    const std::string label = entry.detail.empty() ? entry.title : entry.title + "  \u00b7  " + entry.detail;
    const Pressable row = pressable("##switch-" + std::to_string(at), {ImGui::GetContentRegionAvail().x, ui.pt(32)});
    if (at == picked || row.hovered) fill(row.box, at == picked ? kSelectedFill : kHoverFill, ui.pt(8));
    text_at(ui, row.box.Min + ImVec2(ui.pt(10), ui.pt(7)), label, kDarkText, ui::text::kBody);
    ui.add_accessible({label,
                       ui::Role::ListItem,
                       {row.box.Min.x, row.box.Min.y, row.box.GetWidth(), row.box.GetHeight()},
                       at == picked});
    if (row.clicked) chosen = entry;
  }
  if (entries.empty()) ui::label(ui, "Nothing matches", kMutedText);
  if (!entries.empty() && ImGui::IsKeyPressed(ImGuiKey_Enter)) chosen = entries[picked];
  if (chosen) return app.choose_switch_entry(*chosen);
  if (!open) app.switcher.reset();
}

void shortcut_list_dialog(ui::Frame& ui, DesktopApp& app) {
  ui::Dialog dialog(ui, "Keyboard shortcuts", app.shortcuts_open, 520);
  if (!dialog) return;
  if (ImGui::BeginTable("shortcuts", 2, ImGuiTableFlags_SizingFixedFit, {0, 0})) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {ui.pt(12), ui.pt(4)});
    for (const Shortcut& shortcut : shortcut_list()) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ui::label(ui, shortcut.keys, kDarkText, ui::text::kStrong);
      ImGui::TableNextColumn();
      ui::label(ui, shortcut.what, kMutedText);
    }
    ImGui::PopStyleVar();
    ImGui::EndTable();
  }
  ImGui::Dummy({0, ui.pt(4)});
  if (ui::button(ui, "Close##shortcuts")) dialog.close();
}

void release_notes_dialog(ui::Frame& ui, DesktopApp& app) {
  bool open = true;
  ui::Dialog dialog(ui, "Tavrel " + app.release_notes->version, open, 560);
  if (dialog) {
    // Read only: the toolkit's box scrolls and lets the person select and copy.
    std::string& text = app.release_notes->notes;
    ImGui::InputTextMultiline("##update-notes", text.data(), text.size() + 1,
                              {ImGui::GetContentRegionAvail().x, ImGui::GetTextLineHeight() * 14},
                              ImGuiInputTextFlags_ReadOnly);
    const ImVec2 at = ImGui::GetItemRectMin();
    const ImVec2 size = ImGui::GetItemRectSize();
    ui.add_accessible({.label = "Release notes",
                       .role = ui::Role::TextBox,
                       .rect = {at.x, at.y, size.x, size.y},
                       .focused = ImGui::IsItemFocused(),
                       .value = text});
    ImGui::Dummy({0, ui.pt(4)});
    if (ui::button(ui, "Close##update-notes")) dialog.close();
  }
  if (!open) app.release_notes.reset();
}

}  // namespace

void dialogs(ui::Frame& ui, DesktopApp& app, UnixMs now_unix_ms) {
  if (app.asked_ticket) return asked_ticket_dialog(ui, app, now_unix_ms);
  if (app.add_login) return add_login_dialog(ui, app);
  if (app.switcher) return switcher_dialog(ui, app);
  if (app.ticket_dialog_open) return ticket_dialog(ui, app, now_unix_ms);
  if (app.shortcuts_open) return shortcut_list_dialog(ui, app);
  if (app.release_notes) return release_notes_dialog(ui, app);
}

}  // namespace tavrel::app

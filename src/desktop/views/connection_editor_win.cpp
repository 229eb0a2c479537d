// The connection editor's page, drawn with the window's widgets.
#include "desktop/views/connection_editor.hpp"

#include <imgui.h>

#include <format>
#include <utility>

#include "common/ui/widgets.hpp"
#include "desktop/portal/portal_origin.hpp"
#include "desktop/views/choice_pills.hpp"

namespace tavrel::views {
namespace {

// Addresses and names that must be typed exactly are shown in monospace, where 0 and O or l and 1 differ.
void field(ui::Frame& ui, std::string_view label, std::string& text, std::string_view hint,
           ui::TextStyle style = ui::text::kMono, bool focus = false) {
  ui::label(ui, label, ui::palette::kDarkText, ui::text::kStrong);
  ui::text_box(ui, label, text, "", 0, focus, style);
  ui::paragraph(ui, hint, ui::palette::kMutedText, ui::text::kSmall);
  ImGui::Dummy({0, ui.pt(6)});
}

void machine_section(ui::Frame& ui, const ConnectionEditor& editor, const settings::Settings& settings,
                     EditorOutputs& out) {
  ImGui::Dummy({0, ui.pt(12)});
  ui::label(ui, "Screens on this machine", ui::palette::kDarkText, ui::text::kStrong);
  if (!editor.draft.host_id) {
    ui::paragraph(ui,
                  "Available once this entry has connected once: the setting is stored against the machine's own "
                  "identity, and nothing knows that until a session has reached it.");
    return;
  }
  const std::string& host = *editor.draft.host_id;
  const std::vector<std::string> counts{"1 (default)", "2", "3", "4"};
  const uint16_t screens = machine_screens(settings, host);
  if (auto picked = choices(ui, counts, screens >= 1 && screens <= 4 ? screens - 1u : 0u)) {
    out.screens = static_cast<uint16_t>(*picked + 1);
  }
  ui::paragraph(ui,
                "How many of this machine's monitors to open windows for. It applies from the next connect, because "
                "each screen needs its own encoder on the host.");
  ImGui::Dummy({0, ui.pt(12)});
  ui::label(ui, "Video codec for this machine", ui::palette::kDarkText, ui::text::kStrong);
  std::vector<std::string> codecs{"Automatic"};
  for (const PinnableCodec& codec : kPinnableCodecs) codecs.emplace_back(codec.name);
  const auto current = machine_codec(settings, host);
  size_t index = 0;
  for (size_t i = 0; i < kPinnableCodecs.size(); ++i) {
    if (current == kPinnableCodecs[i].key) index = i + 1;
  }
  if (auto picked = choices(ui, codecs, index)) {
    out.codec =
        *picked == 0 ? std::optional<std::string>() : std::optional(std::string(kPinnableCodecs[*picked - 1].key));
  }
  ui::paragraph(ui,
                "Automatic lets the two ends negotiate the best codec both can do, which is almost always right. Pin "
                "one only to work around this particular host. It applies from the next connect, and a codec this "
                "computer cannot decode is ignored with a warning in the session log.");
}

void form_end(ui::Frame& ui, ConnectionEditor& editor, EditorOutputs& out) {
  if (editor.error) ui::notice(ui, *editor.error, true);
  ImGui::Dummy({0, ui.pt(8)});
  if (editor.confirm_remove) {
    ui::notice(ui, remove_question(editor.draft.name), true);
    ImGui::Dummy({0, ui.pt(6)});
    if (ui::button(ui, "Remove", ui::ButtonKind::Destructive)) out.remove = editor.draft.id;
    ImGui::SameLine(0, ui.pt(8));
    if (ui::button(ui, "Keep it")) editor.confirm_remove = false;
    // The question stands where the Save button stood, and its buttons are taller than the line it replaces.
    if (std::exchange(editor.reveal_question, false)) ImGui::SetScrollHereY(1.0f);
    return;
  }
  if (ui::button(ui, "Save", ui::ButtonKind::Primary)) out.save = press_save(editor);
  ImGui::SameLine(0, ui.pt(8));
  if (ui::button(ui, "Cancel")) out.close = true;
  if (!editor.draft.id.empty()) {
    ImGui::SameLine();
    const float width = ImGui::CalcTextSize("Remove\u2026").x;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - width - ui.pt(4)));
    ImGui::AlignTextToFramePadding();
    if (ui::link(ui, "Remove\u2026", ui::palette::kDestructive)) editor.confirm_remove = editor.reveal_question = true;
  }
}

}  // namespace

EditorOutputs connection_editor(ui::Frame& ui, ConnectionEditor& editor, const settings::Settings& settings,
                                const std::optional<std::string>& status) {
  EditorOutputs out;
  if (ui::button(ui, "\u2039 Connections")) out.close = true;
  ImGui::Dummy({0, ui.pt(8)});
  ui::heading(ui, editor.draft.id.empty() ? "Save a connection" : "Edit connection");
  ui::paragraph(ui, "Where a machine is and what to call it. No password or token is stored.");
  ImGui::Dummy({0, ui.pt(12)});
  {
    ui::Card card(ui, "editor-form", std::min(640.f, ui.available_width_points()));
    const bool focus = std::exchange(editor.focus_name, false);
    field(ui, "Display name", editor.draft.name, "Required. What you call this machine.", ui::text::kBody, focus);
    field(ui, "Portal", editor.portal_text,
          std::format("Where to ask for this desktop, like {}. Connect signs in there first.", portal::kExamplePortal));
    field(ui, "Organization", editor.draft.tenant, "The organization this desktop belongs to.");
    if (shows_broker_fields(editor)) {
      field(ui, "Desktop", editor.draft.desktop, "The desktop's name on the development broker.");
      field(ui, "Broker address", editor.draft.broker,
            "A development broker, as host:port. Leave it empty for a desktop reached through a portal.");
    }
    machine_section(ui, editor, settings, out);
    form_end(ui, editor, out);
  }
  if (status) {
    ImGui::Dummy({0, ui.pt(8)});
    ui::notice(ui, *status, true);
  }
  return out;
}

}  // namespace tavrel::views

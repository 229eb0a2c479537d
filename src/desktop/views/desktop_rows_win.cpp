// The rows and cards of the central list, drawn with the window's widgets.
#include "desktop/views/desktop_rows.hpp"

#include <imgui.h>

#include "common/ui/widgets.hpp"
#include "desktop/views/desktop_cards.hpp"
#include "desktop/views/layout.hpp"

namespace tavrel::views {
namespace {

ui::ChipTone chip_tone(ChipState chip) {
  switch (chip) {
    case ChipState::Idle:
    case ChipState::Connected:
      return ui::ChipTone::Success;
    case ChipState::InUseByYou:
    case ChipState::Connecting:
      return ui::ChipTone::Accent;
    case ChipState::InUse:
      return ui::ChipTone::Warning;
    case ChipState::Offline:
    case ChipState::Saved:
      break;
  }
  return ui::ChipTone::Neutral;
}

void card_heading(ui::Frame& ui, const RowLook& look) {
  ui::heading(ui, look.name, ui::text::kCardHeading);
  ImGui::SameLine(0, ui.pt(10));
  ui::chip(ui, chip_text(look.chip), chip_tone(look.chip));
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", look.state_text.c_str());
}

void card_buttons(ui::Frame& ui, const std::vector<CardButton>& buttons, const std::string& id, ActionSlot& slot) {
  bool first = true;
  for (const CardButton& button : buttons) {
    if (!first) ImGui::SameLine(0, ui.pt(8));
    first = false;
    if (ui::button(ui, button.label + "##" + id,
                   button.primary ? ui::ButtonKind::Primary : ui::ButtonKind::Secondary)) {
      offer(slot, button.action);
    }
  }
}

// The buttons and the last-used text, measured the frame before, so that they stand at the row's right end.
void wide_end(ui::Frame& ui, const std::vector<CardButton>& buttons, const std::string& last_used,
              const std::string& id, ActionSlot& slot) {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID key = ImGui::GetID((id + "#end").c_str());
  const float width = storage->GetFloat(key, ui.pt(200));
  // In screen coordinates: an offset given to SameLine() counts from the enclosing group, not from the card.
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  ImGui::SameLine(0, ui.pt(12));
  const ImVec2 after = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({std::max(after.x, right - width), after.y});
  const float start = ImGui::GetCursorScreenPos().x;
  ImGui::BeginGroup();
  if (!last_used.empty()) {
    ImGui::AlignTextToFramePadding();
    ui::label(ui, last_used, ui::palette::kMutedText, ui::text::kSmall);
    ImGui::SameLine(0, ui.pt(12));
  }
  card_buttons(ui, buttons, id, slot);
  ImGui::EndGroup();
  const float measured = ImGui::GetItemRectMax().x - start;
  if (std::abs(measured - width) > 0.5f) ui.redraw_soon();
  storage->SetFloat(key, measured);
}

void entry_note(ui::Frame& ui, const RowLook& look, const Notes* notes) {
  if (!notes) return;
  const auto found = notes->find(look.note_key);
  if (found == notes->end()) return;
  ImGui::Dummy({0, ui.pt(4)});
  ui::notice(ui, found->second.text, found->second.warn);
}

}  // namespace

void desktop_card(ui::Frame& ui, const ListEntry& entry, const RowLook& look, std::optional<size_t> login,
                  UnixMs now_unix_ms, const Notes* notes, ActionSlot& slot) {
  ui::Card card(ui, look.identity + "#card");
  const bool wide = rows_are_wide(ui.available_width_points());
  std::vector<CardButton> buttons;
  std::string detail;
  std::string last_used;
  if (entry.desktop) {
    buttons = portal_card_buttons(look, *entry.desktop, entry.saved, login.value_or(0));
    detail = look.engine;
  } else {
    buttons = saved_card_buttons(look, *entry.saved);
    detail = saved_detail_line(*entry.saved);
  }
  if (entry.saved) last_used = last_used_text(UnixMs(entry.saved->last_used_unix_ms), now_unix_ms);

  ImGui::BeginGroup();
  card_heading(ui, look);
  if (!detail.empty()) ui::label(ui, detail, ui::palette::kMutedText);
  ImGui::EndGroup();
  if (wide) {
    wide_end(ui, buttons, last_used, look.identity, slot);
  } else {
    ImGui::Dummy({0, ui.pt(4)});
    card_buttons(ui, buttons, look.identity, slot);
    if (!last_used.empty()) {
      ImGui::SameLine(0, ui.pt(12));
      ImGui::AlignTextToFramePadding();
      ui::label(ui, last_used, ui::palette::kMutedText, ui::text::kSmall);
    }
  }
  entry_note(ui, look, notes);
}

ActionSlot desktop_rows(ui::Frame& ui, const RowsInput& input) {
  ActionSlot slot;
  for (const ListEntry& entry : input.entries) {
    const RowLook look = row_look(entry, input.running_hosts, input.in_flight);
    bool activated = false;
    {
      ui::Row row(ui, look.accessible_label + "##" + look.identity);
      activated = row.activated();
      desktop_card(ui, entry, look, input.login, input.now_unix_ms, input.notes, slot);
    }
    if (activated) offer(slot, activation(entry, look, input.login));
    ImGui::Dummy({0, ui.pt(10)});
  }
  return slot;
}

}  // namespace tavrel::views

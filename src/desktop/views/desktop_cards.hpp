#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/views/desktop_rows.hpp"

// The card inside each row of the central list: name and chip, one line of detail, the buttons and the entry's
// note. Which buttons and which texts are plain functions here; the drawing is for the window's thread.
namespace tavrel::views {

struct CardButton {
  std::string label;
  bool primary = false;
  RowAction action;
};

// The buttons of a listed desktop's card, in order: Connect or Show (not while its connect is in flight), then
// Edit or Save.
std::vector<CardButton> portal_card_buttons(const RowLook& look, const portal::Desktop& desktop,
                                            const settings::Connection* saved, size_t login);
// The buttons of a saved entry's card: Connect or Show, then Edit.
std::vector<CardButton> saved_card_buttons(const RowLook& look, const settings::Connection& saved);

// A saved entry's address: its portal without the scheme, or its desktop and broker, joined by "  |  ".
std::string saved_detail_line(const settings::Connection& saved);

// How long ago an entry was used, for the right end of its card; empty when it never was.
std::string last_used_text(UnixMs last_used_unix_ms, UnixMs now_unix_ms);

// The word on a status chip.
std::string_view chip_text(ChipState chip);

// Every leading "https://" removed, as the window shows portal addresses.
std::string shown_address(std::string_view address);

// Draws one row's card.
void desktop_card(ui::Frame& ui, const ListEntry& entry, const RowLook& look, std::optional<size_t> login,
                  UnixMs now_unix_ms, const Notes* notes, ActionSlot& slot);

}  // namespace tavrel::views

#include "desktop/views/desktop_cards.hpp"

#include <format>

#include "common/base/text.hpp"

namespace tavrel::views {
namespace {

constexpr uint64_t kMinute = 60'000;
constexpr uint64_t kHour = 60 * kMinute;
constexpr uint64_t kDay = 24 * kHour;

CardButton open_button(const RowLook& look, RowAction action) {
  return {look.running_here ? "Show" : "Connect", true, std::move(action)};
}

}  // namespace

std::vector<CardButton> portal_card_buttons(const RowLook& look, const portal::Desktop& desktop,
                                            const settings::Connection* saved, size_t login) {
  std::vector<CardButton> buttons;
  if (!look.in_flight) {
    buttons.push_back(
        open_button(look, connect_action(look.running_here, desktop.host, look.name, saved, desktop, login)));
  }
  if (saved) {
    buttons.push_back({"Edit", false, {RowAction::Edit{*saved}}});
  } else {
    buttons.push_back({"Save", false, {RowAction::Save{login, desktop}}});
  }
  return buttons;
}

std::vector<CardButton> saved_card_buttons(const RowLook& look, const settings::Connection& saved) {
  // Connect also while it runs: the window brings the running session to the front instead.
  return {open_button(look, {RowAction::Connect{saved}}), {"Edit", false, {RowAction::Edit{saved}}}};
}

std::string shown_address(std::string_view address) {
  while (strip_prefix(address, "https://")) {
  }
  return std::string(address);
}

std::string saved_detail_line(const settings::Connection& saved) {
  std::vector<std::string> parts;
  if (saved.portal) {
    parts.push_back(shown_address(*saved.portal));
  } else {
    parts.push_back(saved.desktop);
    parts.push_back(saved.broker);
  }
  std::erase_if(parts, [](const std::string& part) { return part.empty(); });
  return join(parts, "  |  ");
}

std::string last_used_text(UnixMs last_used_unix_ms, UnixMs now_unix_ms) {
  if (last_used_unix_ms == UnixMs(0)) return {};
  const uint64_t ago = now_unix_ms.ms_since(last_used_unix_ms);
  if (ago < kMinute) return "Used just now";
  if (ago < kHour) return std::format("Used {} min ago", ago / kMinute);
  if (ago < kDay) return std::format("Used {} h ago", ago / kHour);
  if (ago < 2 * kDay) return "Used yesterday";
  return std::format("Used {} days ago", ago / kDay);
}

std::string_view chip_text(ChipState chip) {
  switch (chip) {
    case ChipState::Idle:
      return "Available";
    case ChipState::Connected:
      return "Connected";
    case ChipState::InUseByYou:
      return "Yours";
    case ChipState::InUse:
      return "In use";
    case ChipState::Connecting:
      return "Connecting";
    case ChipState::Offline:
      return "Offline";
    case ChipState::Saved:
      break;
  }
  return "Saved";
}

}  // namespace tavrel::views

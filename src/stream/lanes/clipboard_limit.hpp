#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/ticket/verification.hpp"

// How far clipboard text may travel in this process's sessions: the person's own setting and the ticket's
// permission each limit it, and a session uses only what both allow. Start-up writes them before any session
// exists; any thread reads them.
namespace tavrel::lanes {

using ticket::ClipboardDirection;

// A direction, or no limit.
using ClipboardLimit = std::optional<ClipboardDirection>;

std::string_view direction_name(ClipboardDirection direction);  // "None", "HostToClient", "ClientToHost", "Both"

void set_setting_clipboard_limit(ClipboardDirection direction);
void set_ticket_clipboard_limit(ClipboardLimit limit);

ClipboardLimit setting_clipboard_limit();
ClipboardLimit ticket_clipboard_limit();

// What both limits allow; no limit when neither sets one.
ClipboardLimit effective_clipboard_limit();
ClipboardLimit intersect(ClipboardLimit a, ClipboardLimit b);

}  // namespace tavrel::lanes

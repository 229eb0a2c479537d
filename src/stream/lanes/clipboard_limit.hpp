#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/ticket/verification.hpp"

// How far clipboard text may travel in a session: the person's own setting and the ticket's permission each limit
// it, and a session uses only what both allow.
namespace tavrel::lanes {

using ticket::ClipboardDirection;

// A direction, or no limit.
using ClipboardLimit = std::optional<ClipboardDirection>;

std::string_view direction_name(ClipboardDirection direction);  // "None", "HostToClient", "ClientToHost", "Both"

// What both limits allow; no limit when neither sets one.
ClipboardLimit intersect(ClipboardLimit a, ClipboardLimit b);

// A session's two limits, which the program's start-up learns before any session exists and hands to each.
struct ClipboardLimits {
  ClipboardLimit ticket;  // none without a ticket, or from a ticket that sets none
  ClipboardLimit person;

  ClipboardLimit effective() const { return intersect(ticket, person); }
};

}  // namespace tavrel::lanes

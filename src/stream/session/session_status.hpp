#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "common/base/time.hpp"

// What the window shows of a session task; only the task writes it.
namespace tavrel::session {

struct Connecting {
  bool operator==(const Connecting&) const = default;
};
struct Connected {
  bool operator==(const Connected&) const = default;
};
struct Reconnecting {
  uint32_t attempt = 0;
  Duration elapsed{};  // since the back-off clock started
  Duration limit{};
  Duration delay{};  // before the next attempt
  bool operator==(const Reconnecting&) const = default;
};
struct GaveUp {
  std::string reason;
  bool operator==(const GaveUp&) const = default;
};

using SessionStatus = std::variant<Connecting, Connected, Reconnecting, GaveUp>;

}  // namespace tavrel::session

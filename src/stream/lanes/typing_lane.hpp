#pragma once

#include <cstdint>
#include <string>

#include "common/base/error.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/compact.hpp"
#include "transport/quic/connection.hpp"

// Type Clipboard: the host types one line of this computer's clipboard as key strokes, for fields that refuse
// pasting. Each request has a lane of its own and one reply; a host older than the lane never answers.
namespace tavrel::lanes {

inline constexpr uint32_t kTypeReplyMax = 4096;
inline constexpr Duration kTypeReplyWait = 10s;

struct TypeTextReply {
  bool whole = false;  // Typed: every character went in
  uint32_t typed = 0;  // the characters typed, all or before the host stopped
  std::string reason;  // why it stopped, when not whole

  static Result<TypeTextReply> read(quic::CompactReader& reader);
};

// The characters typed, or why not: the host's own reason, a timeout or a failed exchange.
Task<Result<uint32_t>> await_type_reply(std::string text, quic::Connection connection);

// Asks and logs the outcome. On the session's runtime.
Task<void> typing_task(std::string text, quic::Connection connection);

}  // namespace tavrel::lanes

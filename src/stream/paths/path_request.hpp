#pragma once

#include <string>
#include <string_view>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "stream/lanes/lanes.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/compact.hpp"
#include "transport/quic/connection.hpp"

// A question about the session's path that the viewer asks the host on a lane of its own (attach this connection to
// the session; try the direct path again): the session id and the media token, and a yes or no back.
namespace tavrel::paths {

// Two texts in the compact layout: the session id, then the media token.
Bytes path_request_body(std::string_view session_id, std::string_view media_token);

// The host's one-frame answer: 0 yes, 1 no; any other value is a decoding error.
struct PathAnswer {
  bool agreed = false;
  static Result<PathAnswer> read(quic::CompactReader& reader);
};

inline constexpr uint32_t kPathAnswerMax = 64;
inline constexpr Duration kPathAnswerWait = 3s;

struct PathQuestion {
  lanes::LaneTag lane;
  std::string session_id;
  std::string media_token;
  std::string_view refused;   // the error when the host says no
  std::string_view too_slow;  // the error when no answer comes within three seconds, followed by "3s"
};

// Opens the lane, writes the request and waits three seconds at most for the answer, counted from the completed
// write. A yes gives the lane, both halves open and nothing more written on them.
Task<Result<quic::BiStream>> ask_host(quic::Connection& connection, PathQuestion question);

}  // namespace tavrel::paths

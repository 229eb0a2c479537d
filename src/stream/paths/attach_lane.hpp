#pragma once

#include <string>

#include "common/base/error.hpp"
#include "transport/async/channel.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/connection.hpp"

// Tells the host which running session a new direct connection belongs to, with the session id and the media token
// of the greeting. The host's yes gives the lane on which the session's media continues.
namespace tavrel::paths {

struct AttachOutcome {
  quic::Connection connection;  // the new path
  Result<quic::BiStream> lane;
};

// Pushes one outcome and ends; logs nothing. An outcome that nobody reads any more is dropped, and its lane with it.
Task<void> attach_lane(std::string session_id, std::string media_token, quic::Connection connection,
                       Sender<AttachOutcome> outcomes);

}  // namespace tavrel::paths

#pragma once

#include <optional>
#include <string>

#include "stream/paths/direct_path_attempt.hpp"

// Trying the direct path again after the media fell back to the relay: ask the host on the redial lane, punch the
// same pairs again and dial the pair that answers. One report per task; at most one runs at a time.
namespace tavrel::paths {

struct RedialReport {
  std::optional<DirectConnection> found;
};

// After the host's yes: a fresh connection over a punched pair, or none.
Task<std::optional<DirectConnection>> punch_again(const DirectPathContext& context);

Task<void> redial(std::string session_id, std::string media_token, DirectPathContext context,
                  quic::Connection media_connection, Sender<RedialReport> report);

}  // namespace tavrel::paths

#pragma once

#include <optional>
#include <string_view>

#include "transport/quic/connection.hpp"

namespace tavrel::paths {

// One line of a connection's totals, for setting beside the relay's own count of what it sent on this leg.
void log_session_totals(std::string_view side, const std::optional<quic::Connection>& connection);

}  // namespace tavrel::paths

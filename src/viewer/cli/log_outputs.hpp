#pragma once

#include <optional>
#include <vector>

#include "common/base/file.hpp"
#include "common/base/log.hpp"

namespace tavrel::cli {

// Where the viewer's log goes: the console, and the session's own file when it has one, each stopping at the
// longest a session log may grow, whatever a peer makes the session log.
std::vector<log::Output> log_outputs(log::Output console, std::optional<File> file);

}  // namespace tavrel::cli

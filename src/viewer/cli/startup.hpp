#pragma once

#include "common/base/error.hpp"

namespace tavrel::cli {

// The whole of tavrel-client on the main thread: the commands that need no session, then logging, trust and
// preferences, then one mode. Returns the exit code; a panic escapes to the caller.
int run_viewer();

}  // namespace tavrel::cli

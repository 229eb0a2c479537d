#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "common/base/time.hpp"

namespace tavrel {

// Runs `name` from the system folder, never from the current one or the search path, without a window, and gives
// what it wrote to its standard output, whatever its exit code. It inherits no handle of ours but the three standard
// ones, reads nothing and writes its errors nowhere. One that runs past `limit` is ended, and that is the error.
// Blocks the calling thread.
Result<Bytes> run_system_program(std::string_view name, std::span<const std::string> arguments, Duration limit);

}  // namespace tavrel

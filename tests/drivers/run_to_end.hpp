#pragma once

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <cstdio>
#include <format>
#include <optional>
#include <string_view>

#include "common/base/error.hpp"
#include "transport/async/deadline.hpp"
#include "transport/async/task.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design. A program that includes
// this runs its coroutines through it.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// What the transport's test programs share: a line on standard error, and one task run to its end on a runtime.
namespace tavrel::drivers {

inline void complain(std::string_view line) { std::fputs(std::format("{}\n", line).c_str(), stderr); }

// Runs the task until it ends or `limit` passes; answers the program's exit code, having said why it failed.
inline int run_to_end(asio::io_context& runtime, Task<Result<>> task, Duration limit, std::string_view too_long) {
  std::optional<std::optional<Result<>>> outcome;
  asio::co_spawn(runtime, within(limit, std::move(task)), [&](std::exception_ptr, std::optional<Result<>> ended) {
    outcome = std::move(ended);
    runtime.stop();
  });
  runtime.run();
  if (!outcome || !*outcome) {
    complain(too_long);
    return 1;
  }
  if (!**outcome) {
    complain((*outcome)->error().chain());
    return 1;
  }
  return 0;
}

}  // namespace tavrel::drivers

#pragma once

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <utility>

#include "transport/async/task.hpp"

namespace tavrel::test {

// Runs a task to its end on the given runtime, on this thread, and gives its result. Whatever else runs there
// (an endpoint's receive loop, say) pauses when the task ends, and goes on at the next call.
template <class T>
T run_task(asio::io_context& runtime, Task<T> task) {
  struct StopsTheRuntime {
    asio::io_context& runtime;
    ~StopsTheRuntime() { runtime.stop(); }
  };
  auto until_done = [](asio::io_context& on, Task<T> inner) -> Task<T> {
    const StopsTheRuntime stop{on};
    co_return co_await std::move(inner);
  };
  auto result = asio::co_spawn(runtime, until_done(runtime, std::move(task)), asio::use_future);
  runtime.restart();
  runtime.run();
  return result.get();
}

template <class T>
T run_task(Task<T> task) {
  asio::io_context runtime;
  return run_task(runtime, std::move(task));
}

}  // namespace tavrel::test

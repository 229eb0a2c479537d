#pragma once

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <utility>

#include "transport/async/task.hpp"

namespace tavrel::test {

// Runs a task to its end on a runtime of its own, on this thread, and gives its result.
template <class T>
T run_task(asio::io_context& runtime, Task<T> task) {
  auto result = asio::co_spawn(runtime, std::move(task), asio::use_future);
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

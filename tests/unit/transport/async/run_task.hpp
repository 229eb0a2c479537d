#pragma once

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <chrono>
#include <future>
#include <stdexcept>
#include <utility>

#include "transport/async/task.hpp"

namespace tavrel::test {

// Runs a task to its end on the given runtime, on this thread, and gives its result. Whatever else runs there
// (an endpoint's receive loop, say) pauses when the task ends, and goes on at the next call.
template <class T>
T run_task(asio::io_context& runtime, Task<T> task) {
  auto result = asio::co_spawn(runtime, std::move(task), asio::use_future);
  runtime.restart();
  while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (runtime.run_one() == 0) throw std::logic_error("the task waits for something that nothing will do");
  }
  return result.get();
}

template <class T>
T run_task(Task<T> task) {
  asio::io_context runtime;
  return run_task(runtime, std::move(task));
}

}  // namespace tavrel::test

#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

// The coroutine type of everything asynchronous. A Task starts when it is awaited or spawned, and runs on its
// executor's threads.
namespace tavrel {

template <class T = void>
using Task = asio::awaitable<T>;

using Executor = asio::any_io_executor;

}  // namespace tavrel

#pragma once

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include "transport/async/task.hpp"

namespace tavrel::files {

// Runs `work` on the disk thread and comes back with its answer.
template <class Work>
auto on_disk(asio::thread_pool& disk, Work work) -> Task<decltype(work())> {
  using Answer = decltype(work());
  co_return co_await asio::co_spawn(
      disk.get_executor(), [&]() -> Task<Answer> { co_return work(); }, asio::use_awaitable);
}

}  // namespace tavrel::files

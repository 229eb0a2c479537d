#include "common/base/thread_owner.hpp"

#ifndef NDEBUG

#include <cstdio>
#include <cstdlib>
#include <format>

namespace tavrel {

void ThreadOwner::check(std::source_location call) const {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id owner{};
  if (thread_.compare_exchange_strong(owner, caller, std::memory_order_relaxed) || owner == caller) return;
  // Not panic(): a panic throws, and the caller of a call from the wrong thread may well catch it.
  const std::string message = std::format("{} is owned by another thread and was called from this one, in {} ({}:{})\n",
                                          owner_, call.function_name(), call.file_name(), call.line());
  std::fputs(message.c_str(), stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace tavrel

#endif

#include "common/base/thread_owner.hpp"

#include <cstdio>
#include <cstdlib>
#include <format>

namespace tavrel {

// Reached when the caller is not the recorded owner: it takes an object that no thread holds, or ends the process.
void ThreadOwner::claim(std::source_location call) const {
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
